/*
 * Renders a RunsCompared as one ordered JSON document. It holds the comparison version and reading
 * rule, then the groups as lists of run directories, then one entry per run with its label, group,
 * record facts and scope differences. After these come the context and option changes, the runs
 * whose context was not compared, the aspects that differ, and one entry per headline figure with
 * each run's value, range and sample count. Runs outside the base group also carry their change
 * from the base and their group's reading. Because ordered_json is used, the fields come out in
 * the order they are set here.
 */
#include "CompareJson.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "GroupReadings.h"

namespace {

using Json = nlohmann::ordered_json;

// Raised when a field changes in a way old readers would misread: 2 reads
// groups of runs.
constexpr int kComparisonVersion = 2;

// An absent value becomes JSON null rather than a number, so a figure that was not read cannot be
// mistaken for zero.
Json Optional(const std::optional<double>& value)
{
    return value ? Json(*value) : Json();
}

// Turns an aspect mask into an array of keys by splitting AspectKeys' space-separated text.
Json Aspects(unsigned mask)
{
    Json out = Json::array();
    const std::string keys = AspectKeys(mask);
    size_t start = 0;
    while (start < keys.size()) {
        // When no space is left, find returns npos and min clamps it to the size, so the last key
        // is taken. start then passes the size and the loop ends.
        const size_t end = std::min(keys.find(' ', start), keys.size());
        // Skips the empty pieces left by doubled, leading or trailing spaces. For example, "a  b"
        // yields only "a" and "b".
        if (end > start) {
            out.push_back(keys.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string CompareJsonText(const RunsCompared& compared)
{
    const size_t count = compared.runs.size();
    Json out;
    out["comparison_version"] = kComparisonVersion;
    out["min_change_percent"] = compared.minChangePercent;
    out["reading_rule"] = ReadingRuleText(compared.minChangePercent);
    Json groups = Json::array();
    for (const std::vector<size_t>& group : compared.groups) {
        Json directories = Json::array();
        for (const size_t i : group) {
            directories.push_back(compared.runs[i]->dir);
        }
        groups.push_back(Json{{"runs", std::move(directories)}});
    }
    out["groups"] = std::move(groups);
    Json runs = Json::array();
    for (size_t i = 0; i < count; ++i) {
        const RunData& run = *compared.runs[i];
        Json entry;
        entry["directory"] = run.dir;
        entry["label"] = RunLabel(i, count);
        // The run's index into groups, counted from 0 with 0 as the base, while the page shows it
        // counted from 1.
        entry["group"] = compared.groupOf[i];
        entry["recorded"] = run.hasRecord;
        // Null when the run has no record or its start epoch is not positive, so 0 never appears
        // as a time.
        entry["start_epoch"] = run.hasRecord && run.record.startEpoch > 0 ? Json(run.record.startEpoch) : Json();
        entry["context_recorded"] = run.hasRecord && run.record.context.has_value();
        // Null when no context was recorded, so false means the context was read and no change was
        // pending, not that nothing is known.
        entry["bios_changes_pending"] =
            run.hasRecord && run.record.context ? Json(BiosChangesPending(run.record)) : Json();
        Json scope = Json::array();
        for (const ScopeDifference& d : compared.scope[i]) {
            scope.push_back(Json{{"key", d.key}, {"text", d.text}});
        }
        entry["scope_differences"] = std::move(scope);
        runs.push_back(std::move(entry));
    }
    out["runs"] = std::move(runs);
    out["context_changes"] = FieldChangesJson(compared.contextChanges);
    Json missing = Json::array();
    for (const auto& [index, reason] : compared.contextMissing) {
        missing.push_back(Json{{"run", index}, {"reason", reason}});
    }
    out["context_not_compared"] = std::move(missing);
    out["option_changes"] = FieldChangesJson(compared.optionChanges);
    out["differing_scope"] = Aspects(compared.differing);
    Json figures = Json::array();
    for (const HeadlineAcrossRuns& f : compared.figures) {
        Json entry;
        entry["figure"] = f.figure.name;
        entry["unit"] = f.figure.unit;
        entry["file"] = f.figure.file;
        entry["depends_on"] = Aspects(f.figure.scope);
        entry["does_not_compare"] = Aspects(f.marked);
        entry["groups"] = GroupsJson(f.groups, GroupSamples(f.runs, compared.groups));
        Json values = Json::array();
        for (size_t i = 0; i < f.runs.size(); ++i) {
            const HeadlineInRun& run = f.runs[i];
            Json value;
            value["value"] = Optional(run.value);
            value["min"] = Optional(run.min);
            value["max"] = Optional(run.max);
            value["samples"] = run.samples;
            // A run of another group than the base: its change from the
            // base mean, and its group's reading.
            const size_t group = compared.groupOf[i];
            // Group 0 is the base, so its runs carry no change, spread test or reading.
            if (group > 0) {
                value["change"] = Optional(run.change);
                value["change_percent"] = Optional(run.changePercent);
                value["within_spread"] = run.withinSpread;
                value["reads_as"] = ReadsAsText(f.groups.at(group).reading);
            }
            values.push_back(std::move(value));
        }
        entry["runs"] = std::move(values);
        figures.push_back(std::move(entry));
    }
    out["figures"] = std::move(figures);
    // Indented by one space, with non-ASCII text kept as is; invalid UTF-8 in a string, such as in
    // a directory name, is replaced instead of throwing, and a final newline ends the text.
    return out.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}
