// stampin reads neither its command line nor the keyboard.
#include "stampin/stampin.h"

int main() { stampin::RunStampIn(); }
