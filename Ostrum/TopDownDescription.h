#ifndef OSTRUM_TOPDOWN_DESCRIPTION_H
#define OSTRUM_TOPDOWN_DESCRIPTION_H

// A top-down variant as its model description gives it (models/*.json,
// generated into C++ at build time): the event table, the constants, the
// four formula groups (Front-End, Bad Speculation, Retiring, Back-End) as
// steps over event and metric names, and the four report trees.

#include <cstddef>
#include <string>
#include <vector>

#include "TopDownEngine.h"
#include "TopDownFormula.h"

// One step of a formula group.
struct TopDownStep {
    enum Kind {
        // key = expression
        Formula,
        // each share's key = its event's count / (sum of the shares' counts)
        // x expression; a zero sum gives NaN (Split) or 0 (SplitGuarded)
        Split,
        SplitGuarded,
        // each of keys = its value / (sum of their values) x expression, the
        // sum taken before the first is rewritten; 0 when the sum is 0
        Rescale,
    };
    Kind kind;
    const char* key;
    const char* expression;
    std::vector<TopDownShare> shares;
    std::vector<const char*> keys;
};

// The groups and trees in report order.
enum TopDownGroup : size_t { kFrontEndGroup, kBadSpeculationGroup, kRetiringGroup, kBackEndGroup, kTopDownGroups };

struct TopDownDescription {
    // The collector class of the variant (TopDown, TopDownQ60B, ...).
    const char* className;
    TopDownDesc events;
    TopDownConstants constants;
    std::vector<TopDownStep> groups[kTopDownGroups];
    std::vector<TopDownRow> trees[kTopDownGroups];
};

extern const std::vector<TopDownDescription> kTopDownDescriptions;

// The description of a variant by its collector class; throws
// std::out_of_range for a class no model describes.
const TopDownDescription& TopDownDescriptionOf(const std::string& className);

#endif
