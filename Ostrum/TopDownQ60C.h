#ifndef OSTRUM_TOPDOWNQ60C_H
#define OSTRUM_TOPDOWNQ60C_H

// Top-down breakdown of the pipeline slots on the Q60C: the Front-End measured
// directly by fetch-bubble counters per cause with 8 fetch slots per cycle,
// Bad Speculation and Retiring in 6 slots per cycle, and the Back-End of the
// Q60B with ten execution-port counters.
//
// The events, constants, formulas and report trees are in models/q60c.json.

#include <string>
#include <utility>
#include <vector>

#include "TopDownBase.h"

class TopDownQ60C : public TopDownBase {
public:
    OSTRUM_TOPDOWN_MODEL(TopDownQ60C)
};

#endif
