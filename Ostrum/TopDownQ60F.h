#ifndef OSTRUM_TOPDOWNQ60F_H
#define OSTRUM_TOPDOWNQ60F_H

// Top-down breakdown of the pipeline slots on the Q60F: Front-End Bound and Bad
// Speculation in 4 slots per cycle, Retiring in 6; a flat Front-End with a
// 9-cycle penalty per ROB flush; a Back-End with a Resource Bound line in
// cycles, six execution-port classes and L2 Bound split by source.
//
// The events, constants, formulas and report trees are in models/q60f.json.

#include <string>
#include <utility>
#include <vector>

#include "TopDownBase.h"

class TopDownQ60F : public TopDownBase {
public:
    OSTRUM_TOPDOWN_MODEL(TopDownQ60F)
};

#endif
