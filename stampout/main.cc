// stampout reads neither its command line nor the keyboard.
#include "stampout/stampout.h"

int main() { stampout::RunStampOut(); }
