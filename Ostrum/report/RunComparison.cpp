#include "RunComparison.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>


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

// Every figure of one period (or of the average) by its place.
using FigureValues = std::map<FigureKey, std::pair<std::optional<double>, Json>>;

FigureValues FiguresOf(const Json& period, std::vector<FigureKey>* order)
{
    FigureValues out;
    if (!period.is_object() || !period.contains("reports") || !period["reports"].is_array()) {
        return out;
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
            FigureKey key;
            key.report = name;
            key.part = part;
            key.instance = instance;
            key.row = TextOf(figure, "row");
            key.column = TextOf(figure, "column");
            const double die = NumberOf(figure, "die").value_or(-1);
            key.die = die >= 0 && die < 1e6 ? static_cast<int>(die) : -1;
            key.label = TextOf(figure, "label");
            if (out.count(key) != 0) {
                continue;
            }
            if (order != nullptr) {
                order->push_back(key);
            }
            out[key] = {NumberOf(figure, "value"), figure};
        }
    }
    return out;
}

struct RunFigures {
    std::vector<FigureKey> order;
    std::map<FigureKey, FigureInRun> figures;
    std::map<FigureKey, std::string> units;
};

// A run's figures: the average's value (or the periods' mean when the run
// stopped before its average) and the periods' minimum and maximum.
RunFigures CollectFigures(const Json& document)
{
    RunFigures out;
    const Json& periods = document["periods"];
    std::map<FigureKey, double> sums;
    for (const Json& period : periods) {
        for (const auto& [key, entry] : FiguresOf(period, &out.order)) {
            FigureInRun& figure = out.figures[key];
            figure.present = true;
            out.units.emplace(key, TextOf(entry.second, "unit"));
            if (!entry.first) {
                if (figure.text.empty()) {
                    figure.text = TextOf(entry.second, "text");
                }
                continue;
            }
            const double value = *entry.first;
            figure.min = figure.min ? std::min(*figure.min, value) : value;
            figure.max = figure.max ? std::max(*figure.max, value) : value;
            sums[key] += value;
            ++figure.periodsWithValue;
        }
    }
    // Keep each figure once, in its first appearance.
    std::vector<FigureKey> unique;
    for (const FigureKey& key : out.order) {
        if (std::find(unique.begin(), unique.end(), key) == unique.end()) {
            unique.push_back(key);
        }
    }
    out.order = std::move(unique);
    const bool complete = document.contains("average") && document["average"].is_object();
    const FigureValues average = complete ? FiguresOf(document["average"], nullptr) : FigureValues();
    for (auto& [key, figure] : out.figures) {
        const auto found = average.find(key);
        if (found != average.end()) {
            figure.value = found->second.first;
            if (!figure.value && figure.text.empty()) {
                figure.text = TextOf(found->second.second, "text");
            }
        } else if (figure.periodsWithValue > 0) {
            figure.value = sums[key] / figure.periodsWithValue;
        }
    }
    return out;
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

RunComparison CompareRuns(std::vector<RunDocument> runs)
{
    RunComparison out;
    out.runs = std::move(runs);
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

    std::vector<RunFigures> figures;
    for (const RunDocument& run : out.runs) {
        figures.push_back(CollectFigures(run.document));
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
