/*
 * Compares groups of replicate samples against the first group and renders the results.
 * CompareGroups runs CompareReplicates of group 0 against every group, then cuts group 0's
 * self-comparison down to its summaries. GroupsJson pairs each result with its raw samples and
 * gives change fields only for the groups after the base. CompareRunToBase sets one run's figures
 * against a base mean and spread, and ChangeEvidenceText writes a change, its interval and its
 * sample counts as one line.
 */
#include "GroupReadings.h"

#include <cmath>
#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;

Json Optional(const std::optional<double>& value)
{
    // NaN and infinities become null, since JSON has no number for them.
    return value && std::isfinite(*value) ? Json(*value) : Json();
}

std::string Signed(double value, int decimals)
{
    char text[64];
    // '%+' always prints the sign, so 1.5 with two decimals gives '+1.50'.
    std::snprintf(text, sizeof(text), "%+.*f", decimals, value);
    return text;
}

}  // namespace

std::vector<ReplicateChange> CompareGroups(const std::vector<std::vector<double>>& samples, bool doesNotCompare,
                                           double largePercent)
{
    std::vector<ReplicateChange> out;
    // With no groups there are no results; otherwise out holds exactly one entry per group.
    if (samples.empty()) {
        return out;
    }
    for (size_t g = 0; g < samples.size(); ++g) {
        // At g = 0 the base is compared with itself, which fills in both summaries for the base
        // entry.
        out.push_back(CompareReplicates(samples[0], samples[g], doesNotCompare, largePercent));
    }
    // The base against itself is no reading: only its summary is kept.
    ReplicateChange& base = out[0];
    // Only base and other are kept. The members after them are value-initialised and the reading
    // is Unknown, so the base never reads as a change.
    base = ReplicateChange{base.base, base.other, {}, {}, {}, {}, {}, ReadsAs::Unknown};
    return out;
}

Json GroupsJson(const std::vector<ReplicateChange>& groups, const std::vector<std::vector<double>>& samples)
{
    Json out = Json::array();
    // The loop stops at the shorter of the two lists, so a length mismatch drops the trailing
    // groups rather than reading past the end.
    for (size_t g = 0; g < groups.size() && g < samples.size(); ++g) {
        const ReplicateChange& group = groups[g];
        Json entry;
        // Each group's own summary sits in other, the base entry included, because its
        // self-comparison kept other.
        entry["samples"] = group.other.samples;
        entry["mean"] = Optional(group.other.mean);
        Json values = Json::array();
        for (const double value : samples[g]) {
            values.push_back(std::isfinite(value) ? Json(value) : Json());
        }
        entry["values"] = std::move(values);
        if (g > 0) {
            entry["change"] = Optional(group.change);
            entry["change_percent"] = Optional(group.changePercent);
            entry["ci_low"] = Optional(group.ciLow);
            entry["ci_high"] = Optional(group.ciHigh);
            entry["reads_as"] = ReadsAsText(group.reading);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

RunAgainstBase CompareRunToBase(std::optional<double> value, std::optional<double> min, std::optional<double> max,
                                std::optional<double> baseMean, std::optional<double> baseMin,
                                std::optional<double> baseMax)
{
    RunAgainstBase out;
    if (value && baseMean) {
        out.change = *value - *baseMean;
        // A zero base mean gives a change but no percent.
        if (*baseMean != 0) {
            out.changePercent = *out.change / std::fabs(*baseMean) * 100.0;
        }
    }
    // The run is within spread only when all four bounds are known and the two ranges overlap;
    // otherwise this is false.
    out.withinSpread = min && max && baseMin && baseMax && *min <= *baseMax && *baseMin <= *max;
    return out;
}

std::string ChangeEvidenceText(const ReplicateChange& change, int decimals)
{
    std::string text;
    if (change.change && std::isfinite(*change.change)) {
        text = Signed(*change.change, decimals);
        if (change.changePercent && std::isfinite(*change.changePercent)) {
            text += " (" + Signed(*change.changePercent, 1) + " %)";
        }
    } else {
        text = "no change known";
    }
    // The interval is shown only when both ends are finite. A confidence of 0.95 prints as '95 %'.
    if (change.ciLow && change.ciHigh && std::isfinite(*change.ciLow) && std::isfinite(*change.ciHigh)) {
        char confidence[16];
        std::snprintf(confidence, sizeof(confidence), "%g", kChangeConfidence * 100);
        text += ", " + std::string(confidence) + " % interval [" + Signed(*change.ciLow, decimals) + ", " +
                Signed(*change.ciHigh, decimals) + "]";
    }
    // The counts are the base and other sample sizes, for example '+1.20 (+3.4 %), n = 5 against
    // 5'.
    return text + ", n = " + std::to_string(change.base.samples) + " against " + std::to_string(change.other.samples);
}
