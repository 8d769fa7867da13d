/*
 * Builds the per-row warnings of one report tree: whether a row's direct children add up to more
 * than it in the clamped model, and whether its unclamped value lies above 1 or below 0.
 */
#include "TopDownFlags.h"

#include <cmath>
#include <string>

namespace {

double ValueOf(const TopDownModel& model, const char* key)
{
    const auto found = model.find(key);
    // A missing key reads NaN, and a NaN never passes the comparisons below, so it is never
    // flagged.
    return found == model.end() ? NAN : found->second;
}

// "%.2f %" in a 48-byte buffer, as the flags have always said it.
std::string Percent(double fraction)
{
    // The text is cut to 47 characters.
    return (FixedText(fraction * 100, 2, 47) + " %").substr(0, 47);
}

}  // namespace

namespace TopDownFlags {

std::vector<std::vector<FigureFlag>> Of(const std::vector<TopDownRow>& rows, const TopDownModel& shown,
                                        const TopDownModel& unclamped)
{
    std::vector<std::vector<FigureFlag>> flags(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const double value = ValueOf(shown, rows[i].key);
        double children = 0;
        bool hasChildren = false;
        // Children are scanned until the first row at the same level or shallower; deeper
        // grandchildren are skipped.
        for (size_t j = i + 1; j < rows.size() && rows[j].level > rows[i].level; ++j) {
            if (rows[j].level == rows[i].level + 1) {
                children += ValueOf(shown, rows[j].key);
                hasChildren = true;
            }
        }
        // Example: a parent of 0.30 with children of 0.20 and 0.15 sums to 0.35, which exceeds it
        // by 0.05, more than 0.0001, so it is flagged.
        if (hasChildren && children - value > kChildrenTolerance) {
            flags[i].push_back({"children_exceed",
                                "its children add up to " + Percent(children) + ", more than its " + Percent(value),
                                children * 100});
        }
        const double before = ValueOf(unclamped, rows[i].key);
        // Values are fractions of the slots, so 1 is 100 %.
        if (before > 1) {
            flags[i].push_back({"above_100", "above 100 % of the slots: " + Percent(before), before * 100});
        } else if (before < 0) {
            flags[i].push_back({"below_0",
                                "below 0 % of the slots: " + Percent(before) + ", printed as 0.00% by the report",
                                before * 100});
        }
    }
    return flags;
}

}  // namespace TopDownFlags
