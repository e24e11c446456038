// stampin: the first line of an activity.log entry.
#ifndef STAMPIN_STAMPIN_H_
#define STAMPIN_STAMPIN_H_

namespace stampin {

// The whole program; ends the process.
[[noreturn]] void RunStampIn();

}  // namespace stampin

#endif  // STAMPIN_STAMPIN_H_
