#ifndef OSTRUM_TOPDOWN_DESCRIBED_H
#define OSTRUM_TOPDOWN_DESCRIBED_H

// The collector of a top-down variant that has no class of its own: a model
// description under models/ whose variant names a class no source file
// defines is reported by this one, from the description alone.

#include <map>
#include <string>

#include "TopDownBase.h"

class TopDownDescribed : public TopDownBase {
public:
    // The description must outlive the collector.
    TopDownDescribed(int pid, std::string cpu, ParamMap params, const TopDownDescription& description);

    void _GetFrontendBound(std::map<std::string, double> topDownMap) override;
    void _GetBadSpeculationBound(std::map<std::string, double> topDownMap) override;
    void _GetRetiringBound(std::map<std::string, double> topDownMap) override;
    void _GetBackendBound(std::map<std::string, double> topDownMap) override;
};

#endif
