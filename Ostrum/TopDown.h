#ifndef OSTRUM_TOPDOWN_H
#define OSTRUM_TOPDOWN_H

// Top-down breakdown of the pipeline slots on the Q60: 4 issue slots per
// cycle, the Front-End split into iTLB and iCache latency at L1 and L2 and the
// flush penalties, the Back-End split into resource stalls, core and memory.
//
// The events, constants, formulas and report trees are in models/q60.json.

#include <string>
#include <utility>
#include <vector>

#include "TopDownBase.h"

class TopDown : public TopDownBase {
public:
    OSTRUM_TOPDOWN_MODEL(TopDown)
};

#endif
