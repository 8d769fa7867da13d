#ifndef OSTRUM_TOPDOWNQ60B_H
#define OSTRUM_TOPDOWNQ60B_H

// Top-down breakdown of the pipeline slots on the Q60B and the Q60E: 6 issue
// slots per cycle, four classes of branch mispredicts, and a Back-End built on
// execution-stall and memory-stall cycles: execution-port utilisation,
// load-cancel reasons, L2-bound sources, DRAM sources and store-bound reasons.
//
// The events, constants, formulas and report trees are in models/q60b.json.

#include <string>
#include <utility>
#include <vector>

#include "TopDownBase.h"

class TopDownQ60B : public TopDownBase {
public:
    OSTRUM_TOPDOWN_MODEL(TopDownQ60B)
};

#endif
