// stampout: the line that completes an activity.log entry.
#ifndef STAMPOUT_STAMPOUT_H_
#define STAMPOUT_STAMPOUT_H_

namespace stampout {

// The whole program; ends the process.
[[noreturn]] void RunStampOut();

}  // namespace stampout

#endif  // STAMPOUT_STAMPOUT_H_
