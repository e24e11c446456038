// The boards on which the DOS programs are held against the host build
// in every DOS they are tested in (see e2e/dos_comparison.h).
#ifndef E2E_DOS_CASES_H_
#define E2E_DOS_CASES_H_

#include <vector>

#include "e2e/dos_comparison.h"

namespace dos_cases {

std::vector<dos_comparison::DosCase> Boards();

}  // namespace dos_cases

#endif  // E2E_DOS_CASES_H_
