#ifndef OSTRUM_TOPDOWN_DESCRIBED_H
#define OSTRUM_TOPDOWN_DESCRIBED_H

// The collector of a top-down variant that has no class of its own: a model
// description under models/ whose variant names a class no source file
// defines is reported by this one, from the description alone.

#include <string>

#include "TopDownBase.h"

class TopDownDescribed : public TopDownBase {
public:
    // The description must outlive the collector.
    TopDownDescribed(int pid, std::string cpu, ParamMap params, const TopDownDescription& description);
};

#endif
