#include "RunComparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "JsonLimits.h"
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

void CompareToFirst(const FigureInRun& first, FigureInRun& other)
{
    const FigureChange change = ChangeFromBase(first.value, first.min, first.max, other.value, other.min, other.max);
    other.change = change.change;
    other.changePercent = change.changePercent;
    other.withinSpread = change.withinSpread;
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

std::string ChangeClass(const FigureInRun& figure)
{
    return ChangeReading({figure.change, figure.changePercent, figure.withinSpread});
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

RunFigures RunFigureReader::Figures(const Json& document)
{
    // The average's figures, the first of a place written twice.
    std::map<FigureKey, const Json*> average;
    if (document.contains("average") && document["average"].is_object()) {
        EachFigure(document["average"], [&](FigureKey key, const Json& figure) { average.emplace(std::move(key), &figure); });
    }
    for (auto& [key, figure] : m_run.figures) {
        const auto found = average.find(key);
        if (found != average.end()) {
            figure.value = NumberOf(*found->second, "value");
            if (!figure.value && figure.text.empty()) {
                figure.text = TextOf(*found->second, "text");
            }
        } else if (figure.periodsWithValue > 0) {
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
    run.figures = reader.Figures(document);
    // Read into the figures and the context: not held any longer.
    for (const char* part : {"average", "periods_summary", "context"}) {
        document.erase(part);
    }
    return true;
}

RunComparison CompareRuns(std::vector<RunDocument> runs)
{
    std::vector<ComparedRun> compared;
    for (RunDocument& run : runs) {
        RunFigureReader reader;
        if (run.document.contains("periods") && run.document["periods"].is_array()) {
            for (const Json& period : run.document["periods"]) {
                reader.AddPeriod(period);
            }
        }
        RunFigures figures = reader.Figures(run.document);
        compared.push_back(ComparedRun{std::move(run), std::move(figures)});
    }
    return CompareRuns(std::move(compared));
}

RunComparison CompareRuns(std::vector<ComparedRun> runs)
{
    RunComparison out;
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
        for (size_t i = 1; i < count; ++i) {
            CompareToFirst(comparison.runs[0], comparison.runs[i]);
        }
        out.figures.push_back(std::move(comparison));
    }
    return out;
}
