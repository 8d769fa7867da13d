#include "RunsCompared.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// The options and machine facts of the run records compared, by the names
// the record gives them: a change of process, CPU list or collection time
// explains figures that moved as much as a BIOS setting does.
struct OptionField {
    const char* field;
    std::function<std::string(const RunRecord&)> text;
};
const std::vector<OptionField>& OptionFields()
{
    static const std::vector<OptionField> fields = {
        {"collect_seconds", [](const RunRecord& r) { return std::to_string(r.seconds); }},
        {"pid", [](const RunRecord& r) { return std::to_string(r.pid); }},
        {"cpu_list", [](const RunRecord& r) { return r.cpuList; }},
        {"keyword", [](const RunRecord& r) { return r.keyword; }},
        {"log_level", [](const RunRecord& r) { return r.logLevel; }},
        {"welbrin_version", [](const RunRecord& r) { return r.version; }},
        {"arch", [](const RunRecord& r) { return r.arch; }},
        {"cpus_online", [](const RunRecord& r) { return std::to_string(r.cpusOnline); }},
        {"memory_kib", [](const RunRecord& r) { return std::to_string(r.memoryKiB); }},
    };
    return fields;
}

std::optional<double> Finite(double value)
{
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

HeadlineInRun InRun(const PageParts::Headline& figure)
{
    HeadlineInRun out;
    out.value = Finite(figure.value);
    for (const double sample : figure.samples) {
        if (!std::isfinite(sample)) {
            continue;
        }
        out.min = out.min ? std::min(*out.min, sample) : sample;
        out.max = out.max ? std::max(*out.max, sample) : sample;
        ++out.samples;
    }
    return out;
}

}  // namespace

std::string RunLabel(size_t index, size_t count)
{
    if (count == 2) {
        return index == 0 ? "before" : "after";
    }
    return "run " + std::to_string(index + 1);
}

RunsCompared CompareWelbrinRuns(const std::vector<const RunData*>& runs)
{
    RunsCompared out;
    out.runs = runs;
    const size_t count = runs.size();
    if (count == 0) {
        return out;
    }
    const RunData& base = *runs[0];
    out.scope.resize(count);
    for (size_t i = 1; i < count; ++i) {
        out.scope[i] = ScopeDifferences(base, *runs[i]);
        out.differing |= DifferingAspects(out.scope[i]);
    }

    std::vector<const MachineContext*> contexts;
    for (size_t i = 0; i < count; ++i) {
        const RunData& run = *runs[i];
        const bool known = run.hasRecord && run.record.context;
        contexts.push_back(known ? &*run.record.context : nullptr);
        if (!known) {
            out.contextMissing.emplace_back(i, run.hasRecord ? run.record.contextNote : "it has no run record");
        }
    }
    out.contextChanges = CompareRunContexts(contexts);

    for (const OptionField& option : OptionFields()) {
        FieldChange change;
        change.field = option.field;
        bool differs = false;
        for (const RunData* run : runs) {
            change.values.push_back(run->hasRecord ? std::optional<std::string>(option.text(run->record))
                                                   : std::nullopt);
            differs = differs || change.values.back() != change.values.front();
        }
        if (differs) {
            out.optionChanges.push_back(std::move(change));
        }
    }

    // Every run gives the same list of headline figures, in one order.
    std::vector<std::vector<PageParts::Headline>> headlines;
    for (const RunData* run : runs) {
        headlines.push_back(PageParts::HeadlineFigures(*run));
    }
    for (size_t f = 0; f < headlines[0].size(); ++f) {
        HeadlineAcrossRuns across;
        across.figure = headlines[0][f];
        across.figure.samples.clear();
        across.marked = across.figure.scope & out.differing;
        for (size_t i = 0; i < count; ++i) {
            across.runs.push_back(InRun(headlines[i][f]));
        }
        const HeadlineInRun& first = across.runs[0];
        for (size_t i = 1; i < count; ++i) {
            HeadlineInRun& run = across.runs[i];
            run.change = ChangeFromBase(first.value, first.min, first.max, run.value, run.min, run.max);
        }
        out.figures.push_back(std::move(across));
    }
    return out;
}
