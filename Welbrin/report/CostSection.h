#ifndef WELBRIN_COST_SECTION_H
#define WELBRIN_COST_SECTION_H

// The page's account of what the run itself cost the machine it studied:
// per phase, wall time and the CPU time of Welbrin and of what it started.

#include <string>

#include "RunData.h"

std::string OwnCostSection(const RunData& run);

#endif
