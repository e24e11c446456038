// (to be written)
#include "stampout/stampout.h"

#include <cstdlib>

namespace stampout {
void RunStampOut() { std::exit(0); }
}  // namespace stampout
