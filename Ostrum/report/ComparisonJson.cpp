/*
 * Renders a RunComparison as one ordered JSON document: a version and the reading rule, the groups
 * as lists of run directories, a record per run, the context and option changes, then one entry
 * per shared figure and one per figure only some runs hold. ordered_json keeps keys in insertion
 * order, so fields appear in the order written here. Fields taken from a run's own document are
 * copied only when they have the expected type, and an absent optional value is written as null
 * rather than left out.
 */
#include "ComparisonJson.h"

#include "GroupReadings.h"
#include "MachineContext.h"

namespace {

using Json = nlohmann::ordered_json;

// Raised when a field changes in a way old readers would misread: 2 reads
// groups of runs, and a run's value is the mean of its periods.
constexpr int kComparisonVersion = 2;

// An empty optional becomes JSON null, so the key is always present and a reader tests for null.
Json Optional(const std::optional<double>& value)
{
    return value ? Json(*value) : Json();
}

// A field of the run's document when it has the type expected, else null.
Json Typed(const Json& document, const char* key, bool (Json::*is)() const noexcept)
{
    // is is a member-function pointer such as &Json::is_string; it is applied only after contains,
    // so a missing key is never indexed on the const document.
    if (!document.contains(key) || !(document[key].*is)()) {
        return Json();
    }
    return document[key];
}

Json Place(const FigureKey& key, const std::string& unit)
{
    Json out;
    out["report"] = key.report;
    out["part"] = key.part;
    // Instance 0 is left out, so a report shown once carries no instance field.
    if (key.instance > 0) {
        out["instance"] = key.instance;
    }
    out["row"] = key.row;
    out["column"] = key.column;
    // A negative die marks a figure that is not per die; only per-die figures get die and label.
    if (key.die >= 0) {
        out["die"] = key.die;
        out["label"] = key.label;
    }
    out["unit"] = unit;
    return out;
}

}  // namespace

std::string ComparisonJsonText(const RunComparison& comparison)
{
    Json out;
    out["comparison_version"] = kComparisonVersion;
    out["min_change_percent"] = comparison.minChangePercent;
    out["reading_rule"] = ReadingRuleText(comparison.minChangePercent);
    // Each group is written as its runs' directories, in the order of the indices in
    // comparison.groups.
    Json groups = Json::array();
    for (const std::vector<size_t>& group : comparison.groups) {
        Json directories = Json::array();
        for (const size_t i : group) {
            directories.push_back(comparison.runs[i].directory);
        }
        groups.push_back(Json{{"runs", std::move(directories)}});
    }
    out["groups"] = std::move(groups);
    Json runs = Json::array();
    for (size_t r = 0; r < comparison.runs.size(); ++r) {
        const RunDocument& run = comparison.runs[r];
        const Json& doc = run.document;
        Json entry;
        entry["directory"] = run.directory;
        // groupOf maps a run index to its group; group 0 is the base the other groups are measured
        // against.
        entry["group"] = comparison.groupOf[r];
        entry["started"] = Typed(doc, "started", &Json::is_string);
        entry["complete"] = Typed(doc, "complete", &Json::is_boolean);
        entry["periods_done"] = Typed(doc, "periods_done", &Json::is_number_integer);
        entry["options"] = RunOptionsLine(run);
        entry["context_recorded"] = run.context.has_value();
        // Null rather than false when no context was recorded, so unknown stays apart from none
        // pending.
        entry["bios_changes_pending"] = run.context ? Json(PendingBiosChanges(*run.context)) : Json();
        runs.push_back(std::move(entry));
    }
    out["runs"] = std::move(runs);
    out["context_changes"] = FieldChangesJson(comparison.contextChanges);
    Json missing = Json::array();
    // Each run whose context could not be compared is listed by index with the reason given for
    // it.
    for (const auto& [index, reason] : comparison.contextMissing) {
        missing.push_back(Json{{"run", index}, {"reason", reason}});
    }
    out["context_not_compared"] = std::move(missing);
    out["option_changes"] = FieldChangesJson(comparison.optionChanges);
    Json figures = Json::array();
    for (const FigureComparison& figure : comparison.figures) {
        Json entry = Place(figure.key, figure.unit);
        entry["groups"] = GroupsJson(figure.groups, GroupSamples(figure.runs, comparison.groups));
        Json values = Json::array();
        for (size_t i = 0; i < figure.runs.size(); ++i) {
            const FigureInRun& run = figure.runs[i];
            Json value;
            value["value"] = Optional(run.value);
            // Text is added only when there is no number and the run printed something; a run with
            // a value never carries text.
            if (!run.value && !run.text.empty()) {
                value["text"] = run.text;
            }
            value["min"] = Optional(run.min);
            value["max"] = Optional(run.max);
            value["periods_with_value"] = run.periodsWithValue;
            // A run of another group than the base: its change from the
            // base mean, and its group's reading.
            const size_t group = comparison.groupOf[i];
            if (group > 0) {
                value["change"] = Optional(run.change);
                value["change_percent"] = Optional(run.changePercent);
                value["within_spread"] = run.withinSpread;
                // figure.groups.at throws std::out_of_range if the figure holds fewer groups than
                // groupOf names.
                value["reads_as"] = ReadsAsText(figure.groups.at(group).reading);
            }
            values.push_back(std::move(value));
        }
        entry["runs"] = std::move(values);
        figures.push_back(std::move(entry));
    }
    out["figures"] = std::move(figures);
    Json notShared = Json::array();
    // A figure not every run holds gets only its place and the indices of the runs where it is
    // present, with no values.
    for (const FigureComparison& figure : comparison.notShared) {
        Json entry = Place(figure.key, figure.unit);
        Json in = Json::array();
        for (size_t i = 0; i < figure.runs.size(); ++i) {
            if (figure.runs[i].present) {
                in.push_back(i);
            }
        }
        entry["in_runs"] = std::move(in);
        notShared.push_back(std::move(entry));
    }
    out["not_shared"] = std::move(notShared);
    // One-space indent, non-ASCII left unescaped, and invalid UTF-8 in any string replaced instead
    // of throwing, so one badly encoded directory name cannot stop the document; a newline ends
    // the text.
    return out.dump(1, ' ', false, Json::error_handler_t::replace) + "\n";
}
