#include "RunDataJson.h"

#include <cstdio>

#include <nlohmann/json.hpp>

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

Json FigureJson(const RunFacts& facts, const ReportFigure& figure)
{
    Json out;
    out["row"] = figure.row;
    out["column"] = FigureColumnName(figure.column);
    if (figure.column == FigureColumn::Die) {
        const int perProcessor = facts.diesPerProcessor;
        const int processor = perProcessor > 0 ? figure.die / perProcessor : 0;
        const int local = perProcessor > 0 ? figure.die % perProcessor : figure.die;
        out["die"] = figure.die;
        out["processor"] = processor;
        out["label"] = "CPU" + std::to_string(processor) + " Die" + std::to_string(local);
    }
    if (figure.column == FigureColumn::Value) {
        out["level"] = figure.level;
    }
    const FigureValue value = ValueOf(figure);
    if (!value.known) {
        out["value"] = nullptr;
    } else if (value.whole) {
        out["value"] = value.integer;
    } else {
        out["value"] = value.number;
    }
    out["unit"] = figure.unit;
    if (!value.known) {
        out["text"] = figure.text;
        out["reason"] = value.reason;
    }
    return out;
}

Json EventJson(const ReportRecord& report, const EventRecord& event)
{
    Json out;
    out["name"] = event.name;
    out["type"] = event.type;
    out["config"] = event.config;
    char code[16];
    std::snprintf(code, sizeof(code), "0x%04x", static_cast<unsigned>(event.config));
    out["code"] = code;
    if (!event.device.empty()) {
        out["device"] = event.device;
    }
    out["count"] = event.count;
    out["raw"] = event.total.value;
    out["time_enabled_ns"] = event.total.timeEnabled;
    out["time_running_ns"] = event.total.timeRunning;
    out["running_share"] = Share(event.total);
    if (report.perCpu) {
        Json cpus = Json::array();
        Json counts = Json::array();
        Json raw = Json::array();
        Json enabled = Json::array();
        Json running = Json::array();
        for (size_t i = 0; i < report.cpus.size(); ++i) {
            cpus.push_back(report.cpus[i]);
            counts.push_back(i < event.cpuCounts.size() ? event.cpuCounts[i] : 0);
            const CounterTriple times = i < event.cpuTimes.size() ? event.cpuTimes[i] : CounterTriple();
            raw.push_back(times.value);
            enabled.push_back(times.timeEnabled);
            running.push_back(times.timeRunning);
        }
        out["per_cpu"] = Json{{"cpu", cpus}, {"count", counts}, {"raw", raw}, {"time_enabled_ns", enabled},
                              {"time_running_ns", running}};
    }
    return out;
}

}  // namespace

std::string RunDataJson::PeriodText(const RunFacts& facts, const PeriodRecord& period)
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
    Json reports = Json::array();
    for (const ReportRecord& report : period.reports) {
        Json entry;
        entry["report"] = report.report;
        entry["part"] = report.part;
        entry["pid"] = report.pid;
        entry["cpu_list"] = report.cpuList;
        entry["counts_per"] = report.perSecond ? "second" : "period";
        Json figures = Json::array();
        for (const ReportFigure& figure : report.figures) {
            figures.push_back(FigureJson(facts, figure));
        }
        entry["figures"] = std::move(figures);
        Json events = Json::array();
        for (const EventRecord& event : report.events) {
            events.push_back(EventJson(report, event));
        }
        entry["events"] = std::move(events);
        reports.push_back(std::move(entry));
    }
    out["reports"] = std::move(reports);
    return Text(out);
}

void RunDataJson::AddPeriod(const RunFacts& facts, const PeriodRecord& period)
{
    m_periods.push_back(PeriodText(facts, period));
}

void RunDataJson::SetAverage(const RunFacts& facts, const PeriodRecord& average)
{
    m_average = PeriodText(facts, average);
}

std::string RunDataJson::Document(const RunFacts& facts) const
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
    head["options"] = std::move(options);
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
    head["periods_done"] = m_periods.size();

    std::string text = Text(head);
    text.pop_back();  // the closing brace: the periods follow
    text += ",\n\"periods\": [";
    for (size_t i = 0; i < m_periods.size(); ++i) {
        text += (i == 0 ? "\n" : ",\n") + m_periods[i];
    }
    text += "\n],\n\"average\": " + (m_average.empty() ? std::string("null") : m_average) + "\n}\n";
    return text;
}
