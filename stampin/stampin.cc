// (to be written)
#include "stampin/stampin.h"

#include <cstdlib>

namespace stampin {
void RunStampIn() { std::exit(0); }
}  // namespace stampin
