#include "RunDataJson.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "JsonText.h"
#include "MachineContext.h"
#include "RunPage.h"
#include "Version.h"

namespace {

using Json = nlohmann::ordered_json;

// Process names, command lines and keywords may hold any byte: invalid UTF-8
// is written as U+FFFD rather than refused.
std::string Text(const Json& json)
{
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Share(const CounterTriple& times)
{
    if (times.timeEnabled == 0) {
        return Json();
    }
    return static_cast<double>(times.timeRunning) / static_cast<double>(times.timeEnabled);
}

// A value as the data files give it: a number, or null with the printed text
// and the reason under the given keys.
void PutValue(Json& out, const FigureValue& value, const std::string& text, const char* valueKey,
              const char* textKey, const char* reasonKey)
{
    if (!value.known) {
        out[valueKey] = nullptr;
        out[textKey] = text;
        out[reasonKey] = value.reason;
    } else if (value.whole) {
        out[valueKey] = value.integer;
    } else {
        out[valueKey] = value.number;
    }
}

// A die's processor, and its number within it.
struct DiePlace {
    int processor = 0;
    int local = 0;
};

DiePlace DiePlaceOf(const RunFacts& facts, int die)
{
    const int perProcessor = facts.diesPerProcessor;
    return perProcessor > 0 ? DiePlace{die / perProcessor, die % perProcessor} : DiePlace{0, die};
}

// "CPU0 Die1": how the data files name a die.
std::string DieLabel(const DiePlace& place)
{
    return "CPU" + std::to_string(place.processor) + " Die" + std::to_string(place.local);
}

// Where a figure stands: its row and column, and its die or tree level.
Json FigurePlace(const RunFacts& facts, const ReportFigure& figure)
{
    Json out;
    out["row"] = figure.row;
    out["column"] = FigureColumnName(figure.column);
    if (figure.column == FigureColumn::Die) {
        const DiePlace place = DiePlaceOf(facts, figure.die);
        out["die"] = figure.die;
        out["processor"] = place.processor;
        out["label"] = DieLabel(place);
    }
    if (figure.column == FigureColumn::Value) {
        out["level"] = figure.level;
    }
    return out;
}

// What the unit counts, beside it: the reports' "MB/s" is 2^20 bytes a second.
void PutUnit(Json& out, const std::string& unit)
{
    out["unit"] = unit;
    if (const uint64_t bytes = UnitBytes(unit)) {
        out["unit_bytes"] = bytes;
    }
}

// Whether a figure's events were split over several groups (--grouped).
bool Apart(const std::vector<std::string>* apart, const ReportFigure& figure)
{
    return apart != nullptr && std::find(apart->begin(), apart->end(), figure.row) != apart->end();
}

// `,"key":`: a member after the first of an object.
void AppendMember(std::string& text, const char* key)
{
    text += ',';
    JsonText::AppendKey(text, key);
}

// A value as the data files give it (see PutValue), without its text and
// reason.
void AppendValue(std::string& text, const FigureValue& value)
{
    if (!value.known) {
        text += "null";
    } else if (value.whole) {
        JsonText::AppendUnsigned(text, value.integer);
    } else {
        JsonText::AppendDouble(text, value.number);
    }
}

// A figure as a JSON object, written straight into the text: a period
// holds hundreds of them.
void AppendFigure(std::string& text, const RunFacts& facts, const ReportFigure& figure, bool apart)
{
    using namespace JsonText;
    text += "{\"row\":";
    AppendString(text, figure.row);
    AppendMember(text, "column");
    text += '"';
    text += FigureColumnName(figure.column);
    text += '"';
    if (figure.column == FigureColumn::Die) {
        const DiePlace place = DiePlaceOf(facts, figure.die);
        AppendMember(text, "die");
        AppendInteger(text, figure.die);
        AppendMember(text, "processor");
        AppendInteger(text, place.processor);
        AppendMember(text, "label");
        text += "\"CPU";
        AppendInteger(text, place.processor);
        text += " Die";
        AppendInteger(text, place.local);
        text += '"';
    }
    if (figure.column == FigureColumn::Value) {
        AppendMember(text, "level");
        AppendInteger(text, figure.level);
    }
    const FigureValue& value = ValueOf(figure);
    AppendMember(text, "value");
    AppendValue(text, value);
    AppendMember(text, "unit");
    AppendString(text, figure.unit);
    if (const uint64_t bytes = UnitBytes(figure.unit)) {
        AppendMember(text, "unit_bytes");
        AppendUnsigned(text, bytes);
    }
    if (!value.known) {
        AppendMember(text, "text");
        AppendString(text, figure.text);
        AppendMember(text, "reason");
        AppendString(text, value.reason);
    }
    if (figure.column == FigureColumn::Die && !figure.dieRatio.empty()) {
        // The printed die cell is the die's part of the TOTAL ratio; the
        // die's own ratio stands beside it, each under its own name.
        AppendMember(text, "die_share_of_total");
        AppendValue(text, value);
        AppendMember(text, "die_ratio");
        AppendValue(text, figure.dieRatioValue);
        if (!figure.dieRatioValue.known) {
            AppendMember(text, "die_ratio_text");
            AppendString(text, figure.dieRatio);
            AppendMember(text, "die_ratio_reason");
            AppendString(text, figure.dieRatioValue.reason);
        }
    }
    if (!figure.flags.empty()) {
        AppendMember(text, "flags");
        for (size_t i = 0; i < figure.flags.size(); ++i) {
            const FigureFlag& flag = figure.flags[i];
            text += i == 0 ? "[{\"flag\":" : ",{\"flag\":";
            AppendString(text, flag.kind);
            AppendMember(text, "reason");
            AppendString(text, flag.reason);
            AppendMember(text, "percent");
            AppendDouble(text, flag.percent);
            text += '}';
        }
        text += ']';
    }
    if (apart) {
        AppendMember(text, "counted_together");
        text += "false";
    }
    text += '}';
}

// A report as a JSON object, written straight into the text up to its
// figures' end.
void AppendReport(std::string& text, const RunFacts& facts, const ReportRecord& report,
                  const std::vector<std::string>* apart)
{
    using namespace JsonText;
    text += "{\"report\":";
    AppendString(text, report.report);
    AppendMember(text, "part");
    AppendString(text, report.part);
    AppendMember(text, "pid");
    AppendInteger(text, report.pid);
    AppendMember(text, "cpu_list");
    AppendString(text, report.cpuList);
    AppendMember(text, "counts_per");
    text += report.perSecond ? "\"second\"" : "\"period\"";
    if (!report.notCounted.Empty()) {
        text += ",\"not_counted\":{\"reason\":";
        AppendString(text, report.notCounted.reason);
        AppendMember(text, "devices_looked_for");
        text += '[';
        for (size_t i = 0; i < report.notCounted.devicesLookedFor.size(); ++i) {
            if (i != 0) {
                text += ',';
            }
            AppendString(text, report.notCounted.devicesLookedFor[i]);
        }
        text += "]}";
    }
    AppendMember(text, "figures");
    text += '[';
    for (size_t i = 0; i < report.figures.size(); ++i) {
        if (i != 0) {
            text += ',';
        }
        AppendFigure(text, facts, report.figures[i], Apart(apart, report.figures[i]));
    }
    text += ']';
}

Json SummaryFigureJson(const RunFacts& facts, const FigureSummary& summary)
{
    Json out = FigurePlace(facts, summary.figure);
    PutUnit(out, summary.figure.unit);
    out["periods_with_value"] = summary.valued;
    if (summary.valued == 0) {
        out["mean"] = nullptr;
        out["min"] = nullptr;
        out["max"] = nullptr;
        return out;
    }
    out["mean"] = summary.Mean();
    PutValue(out, summary.min, "", "min", "min_text", "min_reason");
    PutValue(out, summary.max, "", "max", "max_text", "max_reason");
    return out;
}

// Appends the numbers as a JSON array, as the JSON library writes them:
// into room made for the longest numbers, then cut to what they took.
template <typename T>
void AppendNumbers(std::string& text, const std::vector<T>& values)
{
    constexpr size_t kLongest = 21;  // 20 digits or a sign and 19, and the comma
    const size_t at = text.size();
    text.resize(at + 2 + kLongest * values.size());
    char* const begin = &text[at];
    char* out = begin;
    *out++ = '[';
    for (size_t i = 0; i < values.size(); ++i) {
        if (i != 0) {
            *out++ = ',';
        }
        out = std::to_chars(out, out + kLongest, values[i]).ptr;
    }
    *out++ = ']';
    text.resize(at + static_cast<size_t>(out - begin));
}

// The per-CPU arrays of a period's events, written into its text. Most of
// them repeat one written shortly before: every event of a report has the
// same CPUs, the events counted in one group share their times, a counter
// never multiplexed runs as long as it is enabled. An array whose numbers
// equal one of the last few written is copied from the text instead of
// being written again; the numbers are compared, never presumed alike.
class PerCpuArrays {
public:
    explicit PerCpuArrays(std::string& text) : m_text(text) {}

    // `"key":[...]`.
    void Append(const char* key, const std::vector<uint64_t>& values)
    {
        JsonText::AppendKey(m_text, key);
        for (const Written& written : m_written) {
            if (written.length != 0 && written.values == values) {
                Copy(written.at, written.length);
                return;
            }
        }
        Written& slot = m_written[m_next];
        m_next = (m_next + 1) % m_written.size();
        slot.at = m_text.size();
        AppendNumbers(m_text, values);
        slot.length = m_text.size() - slot.at;
        slot.values = values;
    }

    void AppendCpus(const std::vector<int>& cpus)
    {
        JsonText::AppendKey(m_text, "cpu");
        if (m_cpusLength != 0 && m_cpus == cpus) {
            Copy(m_cpusAt, m_cpusLength);
            return;
        }
        m_cpusAt = m_text.size();
        AppendNumbers(m_text, cpus);
        m_cpusLength = m_text.size() - m_cpusAt;
        m_cpus = cpus;
    }

private:
    struct Written {
        std::vector<uint64_t> values;
        size_t at = 0;      // where its text starts
        size_t length = 0;  // 0: nothing written yet
    };

    void Copy(size_t at, size_t length)
    {
        const size_t to = m_text.size();
        m_text.resize(to + length);
        std::memcpy(&m_text[to], &m_text[at], length);
    }

    std::string& m_text;
    // The last arrays written: an event's four and those of the event before.
    std::array<Written, 8> m_written;
    size_t m_next = 0;
    std::vector<int> m_cpus;
    size_t m_cpusAt = 0;
    size_t m_cpusLength = 0;
};

// A value as it reads back from the text: numbers that are not finite are
// written as null, and text that is not UTF-8 with U+FFFD in its place.
void AsReadBack(Json& value)
{
    if (value.is_number_float() && !std::isfinite(value.get<double>())) {
        value = nullptr;
    } else if (value.is_string()) {
        // Text below 0x80 reads back as it is: only the rest is written to see.
        const std::string& text = value.get_ref<const std::string&>();
        if (std::all_of(text.begin(), text.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x80; })) {
            return;
        }
        const std::string written = Text(value);
        if (written.size() != text.size() + 2 || written.compare(1, text.size(), text) != 0) {
            value = Json::parse(written, nullptr, false);
        }
    } else if (value.is_structured()) {
        for (Json& item : value) {
            AsReadBack(item);
        }
    }
}

// The lowest running share of an event's counters over the CPUs (none when
// no counter was enabled).
std::optional<double> LowestCpuShare(const ReportRecord& report, const EventRecord& event)
{
    std::optional<double> lowest;
    for (size_t i = 0; i < report.cpus.size() && i < event.cpuTimes.size(); ++i) {
        const CounterTriple& times = event.cpuTimes[i];
        if (times.timeEnabled == 0) {
            continue;
        }
        const double share = static_cast<double>(times.timeRunning) / static_cast<double>(times.timeEnabled);
        if (!lowest || share < *lowest) {
            lowest = share;
        }
    }
    return lowest;
}

// An event code as it is printed: "0x" and at least four hexadecimal digits.
std::string CodeOf(int config)
{
    char digits[16];
    const char* const end = std::to_chars(digits, digits + sizeof(digits), static_cast<unsigned>(config), 16).ptr;
    const size_t length = static_cast<size_t>(end - digits);
    std::string code = "0x";
    code.append(length < 4 ? 4 - length : 0, '0');
    return code.append(digits, length);
}

// One event as a JSON object. Events are most of a period's data on a large
// machine: they are written straight into the text rather than built as a
// tree of values first, to the same bytes.
void AppendEvent(std::string& text, PerCpuArrays& arrays, std::vector<uint64_t>& numbers, const ReportRecord& report,
                 const EventRecord& event)
{
    using namespace JsonText;
    text += "{\"name\":";
    AppendString(text, event.name);
    AppendMember(text, "type");
    AppendInteger(text, event.type);
    AppendMember(text, "config");
    AppendInteger(text, event.config);
    AppendMember(text, "code");
    AppendString(text, CodeOf(event.config));
    if (!event.device.empty()) {
        AppendMember(text, "device");
        AppendString(text, event.device);
    }
    AppendMember(text, "count");
    AppendUnsigned(text, event.count);
    AppendMember(text, "raw");
    AppendUnsigned(text, event.total.value);
    AppendMember(text, "time_enabled_ns");
    AppendUnsigned(text, event.total.timeEnabled);
    AppendMember(text, "time_running_ns");
    AppendUnsigned(text, event.total.timeRunning);
    AppendMember(text, "running_share");
    const Json share = Share(event.total);
    if (share.is_null()) {
        text += "null";
    } else {
        AppendDouble(text, share.get<double>());
    }
    if (!report.perCpu) {
        text += '}';
        return;
    }
    const size_t cpus = report.cpus.size();
    const auto each = [&](auto of) -> const std::vector<uint64_t>& {
        numbers.resize(cpus);
        for (size_t i = 0; i < cpus; ++i) {
            numbers[i] = of(i);
        }
        return numbers;
    };
    const auto times = [&](size_t i) { return i < event.cpuTimes.size() ? event.cpuTimes[i] : CounterTriple(); };
    text += ",\"per_cpu\":{";
    arrays.AppendCpus(report.cpus);
    text += ',';
    arrays.Append("count", each([&](size_t i) { return i < event.cpuCounts.size() ? event.cpuCounts[i] : 0; }));
    text += ',';
    arrays.Append("raw", each([&](size_t i) { return times(i).value; }));
    text += ',';
    arrays.Append("time_enabled_ns", each([&](size_t i) { return times(i).timeEnabled; }));
    text += ',';
    arrays.Append("time_running_ns", each([&](size_t i) { return times(i).timeRunning; }));
    text += "}}";
}

// A number of the line as it reads back: none where the line has null.
std::optional<double> ReadBack(const FigureValue& value)
{
    if (!value.known) {
        return std::nullopt;
    }
    if (value.whole) {
        return static_cast<double>(value.integer);
    }
    return std::isfinite(value.number) ? std::optional<double>(value.number) : std::nullopt;
}

// A figure as the page reads it from the line AppendFigure writes.
void ReadFigure(PageFigureReading& read, const RunFacts& facts, const ReportFigure& figure)
{
    const bool die = figure.column == FigureColumn::Die;
    const FigureValue& value = ValueOf(figure);
    JsonText::AssignReadBack(read.row, figure.row);
    read.column = FigureColumnName(figure.column);
    read.die = die ? figure.die : -1;
    read.label = die ? DieLabel(DiePlaceOf(facts, figure.die)) : std::string();
    read.level = figure.column == FigureColumn::Value ? figure.level : -1;
    JsonText::AssignReadBack(read.unit, figure.unit);
    read.unitBytes = static_cast<long long>(static_cast<double>(UnitBytes(figure.unit)));
    const std::optional<double> number = ReadBack(value);
    read.value = !number ? Json() : value.whole ? Json(value.integer) : Json(value.number);
    read.hasOwnRatio = die && !figure.dieRatio.empty();
    read.ownRatio = read.hasOwnRatio ? ReadBack(figure.dieRatioValue) : std::nullopt;
    if (value.known) {
        read.text.clear();
    } else {
        JsonText::AssignReadBack(read.text, figure.text);
    }
    read.flags.resize(figure.flags.size());
    for (size_t i = 0; i < figure.flags.size(); ++i) {
        JsonText::AssignReadBack(read.flags[i].kind, figure.flags[i].kind);
        JsonText::AssignReadBack(read.flags[i].reason, figure.flags[i].reason);
    }
}

// A report's figures as the page reads them from the line.
void ReadReport(PageReportReading& read, const RunFacts& facts, const ReportRecord& report)
{
    JsonText::AssignReadBack(read.report, report.report);
    JsonText::AssignReadBack(read.part, report.part);
    read.notCountedGiven = !report.notCounted.Empty();
    read.notCounted.clear();
    read.devicesLookedFor.resize(read.notCountedGiven ? report.notCounted.devicesLookedFor.size() : 0);
    if (read.notCountedGiven) {
        JsonText::AssignReadBack(read.notCounted, report.notCounted.reason);
        for (size_t i = 0; i < read.devicesLookedFor.size(); ++i) {
            JsonText::AssignReadBack(read.devicesLookedFor[i], report.notCounted.devicesLookedFor[i]);
        }
    }
    read.figures.resize(report.figures.size());
    for (size_t i = 0; i < report.figures.size(); ++i) {
        ReadFigure(read.figures[i], facts, report.figures[i]);
    }
}

// An event as the page reads it from the line AppendEvent writes.
void ReadEvent(PageEventReading& read, const ReportRecord& report, const EventRecord& event)
{
    JsonText::AssignReadBack(read.report, report.report);
    JsonText::AssignReadBack(read.part, report.part);
    JsonText::AssignReadBack(read.name, event.name);
    // A number without a sign reads back unsigned.
    read.type = event.type >= 0 ? Json(static_cast<uint64_t>(event.type)) : Json(static_cast<int64_t>(event.type));
    read.typeText = std::to_string(event.type);
    read.config = std::to_string(event.config);
    read.code = CodeOf(event.config);
    JsonText::AssignReadBack(read.device, event.device);
    read.enabled = static_cast<double>(event.total.timeEnabled);
    read.running = static_cast<double>(event.total.timeRunning);
    read.perCpu = report.perCpu;
    read.lowestCpuShare = report.perCpu ? LowestCpuShare(report, event) : std::nullopt;
}

}  // namespace

std::string RunDataJson::PeriodText(const RunFacts& facts, const PeriodRecord& period)
{
    std::string text;
    WritePeriodText(text, facts, period);
    return text;
}

void RunDataJson::WritePeriodText(std::string& text, const RunFacts& facts, const PeriodRecord& period,
                                  PagePeriodReading* page)
{
    Json out;
    if (period.index >= 0) {
        out["period"] = period.index;
    } else {
        out["periods_averaged"] = period.periodsAveraged;
    }
    out["start"] = period.start;
    out["length_s"] = period.lengthSec;
    if (period.cutShort) {
        out["cut_short"] = true;
        out["seconds"] = period.cutShortSeconds;
    }
    out["multiplexed"] = period.multiplexed;
    out["lowest_running_share"] = period.lowestShare;
    if (period.hasOwnCost) {
        const FootprintPeriod& cost = period.ownCost;
        out["own_cost"] = Json{{"cpu_user_s", cost.userSec},
                               {"cpu_system_s", cost.systemSec},
                               {"cpu_percent_of_one_cpu", cost.PercentOfOneCpu()},
                               {"counters_read", cost.counters},
                               {"read_s", cost.readSec}};
    }
    // The period's own members are dumped; its reports follow in place of
    // the closing brace. The text is mostly the per-CPU arrays: room for
    // them at once spares the copies of a text grown piece by piece.
    size_t expected = 256;
    size_t events = 0;
    for (const ReportRecord& report : period.reports) {
        expected += 256 * report.figures.size() + report.events.size() * (320 + 80 * report.cpus.size());
        events += report.events.size();
    }
    text.clear();
    text.reserve(expected);
    text += Text(out);
    text.pop_back();
    text += ",\"reports\":[";
    if (page != nullptr) {
        // What the page reads of the line, taken from the records it is
        // written from; the reading's room is kept from period to period.
        AsReadBack(out);
        page->ReadHead(out);
        page->figures.reports.resize(period.reports.size());
        page->events.resize(events);
    }
    PerCpuArrays arrays(text);
    std::vector<uint64_t> numbers;
    size_t event = 0;
    for (size_t r = 0; r < period.reports.size(); ++r) {
        const ReportRecord& report = period.reports[r];
        const std::vector<std::string>* apart = nullptr;
        for (const CountingGroups& groups : facts.groups) {
            if (groups.part == report.part && !groups.apart.empty()) {
                apart = &groups.apart;
            }
        }
        text += r == 0 ? "" : ",";
        AppendReport(text, facts, report, apart);
        text += ",\"events\":[";
        if (page != nullptr) {
            ReadReport(page->figures.reports[r], facts, report);
        }
        for (size_t e = 0; e < report.events.size(); ++e) {
            if (e != 0) {
                text += ',';
            }
            AppendEvent(text, arrays, numbers, report, report.events[e]);
            if (page != nullptr) {
                ReadEvent(page->events[event++], report, report.events[e]);
            }
        }
        text += "]}";
    }
    text += "]}";
}

std::string RunDataJson::OwnCostSummaryText(const FootprintSummary& summary)
{
    // Means and the highest share have no value before the first period.
    const bool any = summary.Periods() > 0;
    Json out;
    out["periods"] = summary.Periods();
    out["cpu_percent_of_one_cpu_mean"] = any ? Json(summary.PercentMean()) : Json();
    out["cpu_percent_of_one_cpu_max"] = any ? Json(summary.PercentMax()) : Json();
    out["counters_read_per_period"] = any ? Json(summary.CountersPerPeriod()) : Json();
    out["read_s_per_period_mean"] = any ? Json(summary.ReadSecMean()) : Json();
    return Text(out);
}

void RunDataJson::SetOwnCostSummary(const FootprintSummary& summary)
{
    m_ownCostSummary = OwnCostSummaryText(summary);
}

std::string RunDataJson::SummaryText(const RunFacts& facts, const PeriodSummary& summary)
{
    Json out;
    out["periods"] = summary.Periods();
    Json reports = Json::array();
    for (const ReportSummary& report : summary.Reports()) {
        Json figures = Json::array();
        for (const FigureSummary& figure : report.figures) {
            figures.push_back(SummaryFigureJson(facts, figure));
        }
        reports.push_back(Json{{"report", report.report}, {"part", report.part}, {"figures", std::move(figures)}});
    }
    out["reports"] = std::move(reports);
    return Text(out);
}

void RunDataJson::SetSummary(const RunFacts& facts, const PeriodSummary& summary)
{
    m_summary = SummaryText(facts, summary);
}

void RunDataJson::SetAverage(const RunFacts& facts, const PeriodRecord& average)
{
    m_average = PeriodText(facts, average);
}

std::string RunDataJson::DocumentHead(const RunFacts& facts, size_t periodsDone) const
{
    Json head;
    head["schema_version"] = kSchemaVersion;
    head["tool"] = Json{{"name", "ostrum"}, {"version", kOstrumVersion}, {"build_time", kOstrumBuildTime}};
    Json machine;
    machine["processor_model"] = facts.processorModel;
    machine["processors"] = facts.processors;
    machine["dies"] = facts.dies;
    machine["dies_per_processor"] = facts.diesPerProcessor;
    machine["cpus"] = facts.cpus;
    machine["cpus_per_die"] = facts.cpusPerDie;
    machine["cpus_measured"] = facts.cpusMeasured;
    machine["uncore_devices"] = facts.uncoreDevices;
    head["machine"] = std::move(machine);
    if (!m_context.empty()) {
        head["context"] = Json::parse(m_context, nullptr, false);
    }
    head["bios_changes_pending"] = m_biosChangesPending;
    if (m_biosChangesPending) {
        head["bios_changes_pending_line"] = kBiosChangesPendingLine;
    }
    Json options;
    options["modes"] = facts.modes;
    options["interval_s"] = facts.interval;
    options["periods"] = facts.periods;
    options["pid"] = facts.pid;
    options["cpu"] = facts.cpuOption;
    options["keyword"] = facts.keyword;
    options["thread_keywords"] = facts.threadKeywords;
    Json privileges = Json::object();
    for (const auto& [name, value] : facts.privileges) {
        privileges[name] = value;
    }
    options["privileges"] = std::move(privileges);
    if (facts.grouped) {
        options["grouped"] = true;
    }
    head["options"] = std::move(options);
    if (facts.grouped) {
        // How the events were counted together: per report, the groups
        // opened on every CPU and the figures split over several of them.
        head["grouped"] = true;
        head["group_counters"] = facts.groupCounters;
        Json reports = Json::array();
        for (const CountingGroups& report : facts.groups) {
            Json groups = Json::array();
            for (const std::vector<std::string>& group : report.groups) {
                groups.push_back(Json{{"leader", group.front()},
                                      {"members", std::vector<std::string>(group.begin() + 1, group.end())}});
            }
            reports.push_back(Json{{"part", report.part},
                                   {"groups", std::move(groups)},
                                   {"not_counted_together", report.apart},
                                   {"counters_per_cpu", report.counters},
                                   {"events_per_cpu", report.events}});
        }
        head["counting_groups"] = std::move(reports);
    }
    if (facts.pid != -1) {
        head["process"] = Json{{facts.measuresThread ? "tid" : "pid", facts.pid}, {"command", facts.processCommand}};
    }
    if (facts.command) {
        const CommandEnd& end = facts.commandEnd;
        Json command;
        command["status_known"] = end.known;
        command["exit_status"] = end.known && end.signal == 0 ? Json(end.exitStatus) : Json();
        command["signal"] = end.known && end.signal != 0 ? Json(end.signal) : Json();
        head["command"] = std::move(command);
    }
    head["results_directory"] = facts.resultsDir;
    head["started"] = facts.started;
    head["complete"] = !m_average.empty();
    head["periods_done"] = periodsDone;
    head["written_at"] = m_writtenAt;
    if (!m_periodsFile.empty()) {
        head["periods_file"] = m_periodsFile;
    }

    std::string text = Text(head);
    text.pop_back();  // the closing brace: the periods follow
    return text + ",\n\"periods\": [";
}

std::string RunDataJson::DocumentTail() const
{
    std::string text = "\n],\n\"average\": " + (m_average.empty() ? std::string("null") : m_average);
    // What the average is, and the plain statistics of the periods beside it.
    text += ",\n\"average_kind\": " + Text(Json(PeriodSummary::kAverageKind)) +
            ",\n\"average_rule\": " + Text(Json(PeriodSummary::kAverageRule)) + ",\n\"periods_summary\": " +
            (m_summary.empty() ? std::string("null") : m_summary) + ",\n\"own_cost_summary\": " +
            (m_ownCostSummary.empty() ? OwnCostSummaryText(FootprintSummary()) : m_ownCostSummary) + "\n}\n";
    return text;
}

bool RunDataJson::WriteDocument(const RunFacts& facts, const Periods& periods, const Put& put) const
{
    // Each period goes straight from where it is read to the document, so
    // writing it holds one period at a time.
    bool first = true;
    const auto period = [&](const std::string& line) {
        const bool ok = put(first ? "\n" : ",\n") && put(line);
        first = false;
        return ok;
    };
    return put(DocumentHead(facts, periods.Count())) && periods.Each(period) && put(DocumentTail());
}
