#include "RunComparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "GroupReadings.h"
#include "JsonLimits.h"
#include "ReplicateGroups.h"
#include "RunPageFigures.h"

namespace {

using Json = nlohmann::ordered_json;

// The options and machine facts compared between runs, as perf_info.json
// names them: a change of mode, CPU list, target or interval explains
// figures that moved as much as a BIOS setting does.
const char* const kOptionFields[][2] = {
    {"options.modes", "/options/modes"},
    {"options.cpu", "/options/cpu"},
    {"machine.cpus_measured", "/machine/cpus_measured"},
    {"options.pid", "/options/pid"},
    {"process.command", "/process/command"},
    {"options.keyword", "/options/keyword"},
    {"options.thread_keywords", "/options/thread_keywords"},
    {"options.interval_s", "/options/interval_s"},
    {"options.periods", "/options/periods"},
    {"machine.processor_model", "/machine/processor_model"},
    {"machine.processors", "/machine/processors"},
    {"machine.dies", "/machine/dies"},
    {"machine.cpus", "/machine/cpus"},
    {"tool.version", "/tool/version"},
};

// What the runs of one group share, by the names of kOptionFields: the
// options that choose what is measured and how, and the machine's shape.
// Not the keyword (-k only names the run's directory), nor the process id,
// which a command (-e) or a restarted process gets anew each run: whether a
// process is measured, and its command, are compared instead.
const char* const kReplicateFields[][2] = {
    {"options.modes", "/options/modes"},
    {"options.cpu", "/options/cpu"},
    {"machine.cpus_measured", "/machine/cpus_measured"},
    {"process.command", "/process/command"},
    {"options.thread_keywords", "/options/thread_keywords"},
    {"options.interval_s", "/options/interval_s"},
    {"options.periods", "/options/periods"},
    {"options.privileges", "/options/privileges"},
    {"machine.processor_model", "/machine/processor_model"},
    {"machine.processors", "/machine/processors"},
    {"machine.dies", "/machine/dies"},
    {"machine.cpus", "/machine/cpus"},
};

std::optional<std::string> ScalarText(const Json& value)
{
    if (value.is_null()) {
        return std::nullopt;
    }
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_array()) {
        std::string joined;
        for (const Json& item : value) {
            const std::optional<std::string> text = ScalarText(item);
            joined += (joined.empty() ? "" : ",") + text.value_or("null");
        }
        return joined;
    }
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The value at a path of object keys ("/options/modes"); nothing when some
// step is missing or not an object (a file from another version, or damaged).
std::optional<std::string> AtPointer(const Json& document, const char* pointer)
{
    const Json* at = &document;
    const std::string path(pointer);
    size_t start = 1;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string key = path.substr(start, end - start);
        if (!at->is_object() || !at->contains(key)) {
            return std::nullopt;
        }
        at = &(*at)[key];
        start = end + 1;
    }
    return ScalarText(*at);
}

std::string TextOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string()) {
        return std::string();
    }
    return object[key].get<std::string>();
}

std::optional<double> NumberOf(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_number()) {
        return std::nullopt;
    }
    return object[key].get<double>();
}

// A figure's place, as the data files name it.
FigureKey KeyOf(const std::string& report, const std::string& part, int instance, const Json& figure)
{
    FigureKey key;
    key.report = report;
    key.part = part;
    key.instance = instance;
    key.row = TextOf(figure, "row");
    key.column = TextOf(figure, "column");
    const double die = NumberOf(figure, "die").value_or(-1);
    key.die = die >= 0 && die < 1e6 ? static_cast<int>(die) : -1;
    key.label = TextOf(figure, "label");
    return key;
}

// Calls `each` with every figure of a period (or of the average) and its
// place, a report repeated in the period (several processes) counted by
// its instance.
template <class Each>
void EachFigure(const Json& period, Each each)
{
    if (!period.is_object() || !period.contains("reports") || !period["reports"].is_array()) {
        return;
    }
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const Json& report : period["reports"]) {
        if (!report.is_object() || !report.contains("figures") || !report["figures"].is_array()) {
            continue;
        }
        const std::string name = TextOf(report, "report");
        const std::string part = TextOf(report, "part");
        const int instance = seen[{name, part}]++;
        for (const Json& figure : report["figures"]) {
            each(KeyOf(name, part, instance, figure), figure);
        }
    }
}

// What a figure's place takes in a kept entry.
uint64_t KeyFootprint(const FigureKey& key)
{
    return StringFootprint(key.report) + StringFootprint(key.part) + StringFootprint(key.row) +
           StringFootprint(key.column) + StringFootprint(key.label);
}


// The figure's samples per group, each group's reading against the base,
// and each run's own change from the base mean, with whether its range
// over the periods meets the base group's (shown beside the reading, never
// deciding it).
void ReadByGroups(FigureComparison& figure, const std::vector<std::vector<size_t>>& groups, double minChangePercent)
{
    figure.groups = CompareGroups(GroupSamples(figure.runs, groups), false, minChangePercent);
    if (!figure.groups.empty()) {
        SetRunsAgainstBase(figure.runs, groups, figure.groups[0].other.mean);
    }
}

}  // namespace

bool FigureKey::operator<(const FigureKey& other) const
{
    return std::tie(report, part, instance, row, column, die) <
           std::tie(other.report, other.part, other.instance, other.row, other.column, other.die);
}

bool FigureKey::operator==(const FigureKey& other) const
{
    return !(*this < other) && !(other < *this);
}

std::string RunOptionsLine(const RunDocument& run)
{
    const Json& doc = run.document;
    std::string line = "-m " + AtPointer(doc, "/options/modes").value_or("?");
    const std::optional<std::string> interval = AtPointer(doc, "/options/interval_s");
    const std::optional<std::string> periods = AtPointer(doc, "/options/periods");
    line += " -i " + interval.value_or("?") + " -t " + periods.value_or("?");
    const std::optional<std::string> cpu = AtPointer(doc, "/options/cpu");
    if (cpu && *cpu != "-1" && !cpu->empty()) {
        line += " -c " + *cpu;
    }
    const std::optional<std::string> keyword = AtPointer(doc, "/options/keyword");
    if (keyword && !keyword->empty()) {
        line += " -k " + *keyword;
    }
    const std::optional<std::string> pid = AtPointer(doc, "/options/pid");
    if (pid && *pid != "-1") {
        line += " -p " + *pid;
    }
    return line;
}

void RunFigureReader::AddPeriod(const Json& period)
{
    ++m_periods;
    EachFigure(period, [&](FigureKey key, const Json& figure) {
        auto sum = m_sums.find(key);
        if (sum == m_sums.end()) {
            // A figure's place is kept four times (its order, its value,
            // its unit, its sum), with its unit and text.
            m_run.order.push_back(key);
            m_run.units.emplace(key, TextOf(figure, "unit"));
            m_kept += 2 * kKeptEntryBytes + 4 * KeyFootprint(key) + StringFootprint(m_run.units[key]);
            sum = m_sums.emplace(std::move(key), Sum()).first;
        } else if (sum->second.lastPeriod == m_periods) {
            return;  // the first of a place written twice in a period counts
        }
        sum->second.lastPeriod = m_periods;
        FigureInRun& kept = m_run.figures[sum->first];
        kept.present = true;
        const std::optional<double> value = NumberOf(figure, "value");
        if (!value) {
            if (kept.text.empty()) {
                kept.text = TextOf(figure, "text");
                m_kept += StringFootprint(kept.text);
            }
            return;
        }
        kept.min = kept.min ? std::min(*kept.min, *value) : *value;
        kept.max = kept.max ? std::max(*kept.max, *value) : *value;
        sum->second.sum += *value;
        ++kept.periodsWithValue;
    });
}

RunFigures RunFigureReader::Figures()
{
    // The mean of the periods, summed in their order as the run's
    // periods_summary is: the same number.
    for (auto& [key, figure] : m_run.figures) {
        if (figure.periodsWithValue > 0) {
            figure.value = m_sums[key].sum / figure.periodsWithValue;
        }
    }
    m_sums.clear();
    return std::move(m_run);
}

bool LoadComparedRun(const std::string& directory, ComparedRun& run, std::string& error)
{
    RunFigureReader reader;
    if (!LoadRunDocument(directory, run.run, error, &reader)) {
        return false;
    }
    Json& document = run.run.document;
    run.figures = reader.Figures();
    // Read into the figures and the context: not held any longer.
    for (const char* part : {"average", "periods_summary", "context"}) {
        document.erase(part);
    }
    return true;
}

RunComparison CompareRuns(std::vector<RunDocument> runs, std::vector<std::vector<size_t>> groups,
                          double minChangePercent)
{
    std::vector<ComparedRun> compared;
    for (RunDocument& run : runs) {
        RunFigureReader reader;
        if (run.document.contains("periods") && run.document["periods"].is_array()) {
            for (const Json& period : run.document["periods"]) {
                reader.AddPeriod(period);
            }
        }
        RunFigures figures = reader.Figures();
        compared.push_back(ComparedRun{std::move(run), std::move(figures)});
    }
    return CompareRuns(std::move(compared), std::move(groups), minChangePercent);
}

std::optional<std::string> NotReplicates(const std::vector<const RunDocument*>& runs,
                                         const std::vector<std::vector<size_t>>& groups)
{
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].empty()) {
            continue;
        }
        const RunDocument& first = *runs.at(groups[g][0]);
        for (size_t i = 1; i < groups[g].size(); ++i) {
            const RunDocument& other = *runs.at(groups[g][i]);
            std::optional<ReplicateMismatch> mismatch;
            // A process measured, or the whole system.
            const bool firstProcess = AtPointer(first.document, "/options/pid").value_or("-1") != "-1";
            const bool otherProcess = AtPointer(other.document, "/options/pid").value_or("-1") != "-1";
            if (firstProcess != otherProcess) {
                const auto target = [](bool process) { return std::string(process ? "a process" : "the whole system"); };
                mismatch = ReplicateMismatch{"options.pid", target(firstProcess), target(otherProcess)};
            }
            for (const auto& [field, pointer] : kReplicateFields) {
                if (mismatch) {
                    break;
                }
                const ContextValue a = AtPointer(first.document, pointer);
                const ContextValue b = AtPointer(other.document, pointer);
                if (a != b) {
                    mismatch = ReplicateMismatch{field, a, b};
                }
            }
            if (!mismatch) {
                mismatch = SettingsMismatch(first.context ? &*first.context : nullptr,
                                            other.context ? &*other.context : nullptr);
            }
            if (mismatch) {
                return NotReplicatesLine(g, first.directory, other.directory, *mismatch);
            }
        }
    }
    return std::nullopt;
}

RunComparison CompareRuns(std::vector<ComparedRun> runs, std::vector<std::vector<size_t>> groups,
                          double minChangePercent)
{
    RunComparison out;
    out.minChangePercent = minChangePercent;
    std::vector<RunFigures> figures;
    for (ComparedRun& run : runs) {
        out.runs.push_back(std::move(run.run));
        figures.push_back(std::move(run.figures));
    }
    runs.clear();
    const size_t count = out.runs.size();
    if (count == 0) {
        return out;
    }
    if (groups.empty()) {
        for (size_t i = 0; i < count; ++i) {
            groups.push_back({i});
        }
    }
    out.groups = std::move(groups);
    out.groupOf.assign(count, 0);
    for (size_t g = 0; g < out.groups.size(); ++g) {
        for (const size_t i : out.groups[g]) {
            out.groupOf.at(i) = g;
        }
    }
    // The context: each run against the first; a field that differs in any
    // run is shown for all (a run that does not differ holds the first's value).
    for (size_t i = 0; i < count; ++i) {
        if (!out.runs[i].context) {
            out.contextMissing.emplace_back(i, out.runs[i].contextProblem);
        }
    }
    std::vector<const MachineContext*> contexts;
    for (const RunDocument& run : out.runs) {
        contexts.push_back(run.context ? &*run.context : nullptr);
    }
    out.contextChanges = CompareRunContexts(contexts);

    for (const auto& [field, pointer] : kOptionFields) {
        FieldChange change;
        change.field = field;
        bool differs = false;
        for (const RunDocument& run : out.runs) {
            change.values.push_back(AtPointer(run.document, pointer));
            differs = differs || change.values.back() != change.values.front();
        }
        if (differs) {
            out.optionChanges.push_back(std::move(change));
        }
    }

    // The first run's order, then what later runs add, in theirs.
    std::vector<FigureKey> order;
    std::map<FigureKey, bool> listed;
    for (const RunFigures& run : figures) {
        for (const FigureKey& key : run.order) {
            if (!listed[key]) {
                listed[key] = true;
                order.push_back(key);
            }
        }
    }
    for (const FigureKey& key : order) {
        FigureComparison comparison;
        comparison.key = key;
        bool everywhere = true;
        for (const RunFigures& run : figures) {
            const auto found = run.figures.find(key);
            comparison.runs.push_back(found == run.figures.end() ? FigureInRun() : found->second);
            everywhere = everywhere && found != run.figures.end();
            if (found != run.figures.end() && comparison.unit.empty()) {
                comparison.unit = run.units.at(key);
            }
        }
        if (!everywhere) {
            out.notShared.push_back(std::move(comparison));
            continue;
        }
        ReadByGroups(comparison, out.groups, out.minChangePercent);
        out.figures.push_back(std::move(comparison));
    }
    return out;
}
