#include "RunRecord.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "MiniJson.h"
#include "ReportText.h"
#include "SysRoot.h"

const char kRunRecordFile[] = "welbrin_run.json";

namespace {
// Raised when the record's shape changes in a way old readers would misread.
constexpr int kSchemaVersion = 1;

std::string Line(const std::string& key, const std::string& jsonValue, bool last = false)
{
    return "  " + JsonQuote(key) + ": " + jsonValue + (last ? "\n" : ",\n");
}

std::string Number(long long v)
{
    return std::to_string(v);
}

std::string Seconds(double v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", v);
    return text;
}

std::string CpuJson(const CpuTime& t)
{
    return "{\"user_s\": " + Seconds(t.user) + ", \"system_s\": " + Seconds(t.system) + "}";
}

CpuTime CpuFromJson(const JsonValue& v)
{
    CpuTime t;
    t.user = v["user_s"].number;
    t.system = v["system_s"].number;
    return t;
}

// The cost figures of the run: one object per phase, CPU times in seconds.
std::string CostJson(const std::vector<ReportCost>& cost)
{
    std::string out = "  \"own_cost\": [";
    for (size_t i = 0; i < cost.size(); ++i) {
        const ReportCost& c = cost[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "    {\"phase\": " + JsonQuote(c.phase) +
               ", \"wall_s\": " + Seconds(c.wallSeconds) + ", \"welbrin\": " + CpuJson(c.welbrin) +
               ", \"tools\": " + CpuJson(c.tools) + ", \"perf_stat\": " + CpuJson(c.perfStat) +
               ", \"perf_sampling\": " + CpuJson(c.perfSampling) + "}";
    }
    return out + (cost.empty() ? "],\n" : "\n  ],\n");
}

// The value after "name:" on the first line of a machine file that has it.
std::string FirstValue(const std::string& path, const std::string& name)
{
    std::string content;
    std::string reason;
    if (!ReportText::ReadRunFile(SysRoot::Resolve(path), content, reason)) {
        return "";
    }
    for (const std::string& line : ReportText::SplitLines(content)) {
        if (line.compare(0, name.size(), name) == 0) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}
}  // namespace

std::string RunRecordToJson(const RunRecord& r)
{
    std::string out = "{\n";
    out += Line("schema_version", Number(kSchemaVersion));
    out += Line("welbrin_version", JsonQuote(r.version));
    out += Line("host", JsonQuote(r.host));
    out += Line("kernel", JsonQuote(r.kernel));
    out += Line("arch", JsonQuote(r.arch));
    out += Line("processor", JsonQuote(r.processor));
    out += Line("cpus_configured", Number(r.cpusConfigured));
    out += Line("cpus_online", Number(r.cpusOnline));
    out += Line("memory_kib", Number(r.memoryKiB));
    out += Line("start_epoch", Number(r.startEpoch));
    out += Line("end_epoch", Number(r.endEpoch));
    out += Line("collect_seconds", Number(r.seconds));
    out += Line("pid", Number(r.pid));
    out += Line("cpu_list", JsonQuote(r.cpuList));
    out += Line("keyword", JsonQuote(r.keyword));
    out += Line("log_level", JsonQuote(r.logLevel));
    out += Line("tasks_from", JsonQuote(r.tasksFrom));
    if (!r.cost.empty()) {
        out += CostJson(r.cost);
    }
    out += "  \"tasks\": [";
    for (size_t i = 0; i < r.tasks.size(); ++i) {
        const ReportTask& t = r.tasks[i];
        out += std::string(i == 0 ? "\n" : ",\n") + "    {\"name\": " + JsonQuote(t.name) +
               ", \"outcome\": " + JsonQuote(t.outcome) + ", \"reason\": " + JsonQuote(t.reason) + "}";
    }
    out += r.tasks.empty() ? "]\n" : "\n  ]\n";
    return out + "}\n";
}

bool RunRecordFromJson(const std::string& text, RunRecord& r, std::string& reason)
{
    JsonValue doc;
    if (!ParseJson(text, doc, reason)) {
        return false;
    }
    if (doc.type != JsonValue::Type::Object) {
        reason = "not a JSON object";
        return false;
    }
    const long long schema = doc["schema_version"].Integer(-1);
    if (schema < 1 || schema > kSchemaVersion) {
        reason = "unknown schema_version " + std::to_string(schema);
        return false;
    }
    r = RunRecord();
    r.version = doc["welbrin_version"].String();
    r.host = doc["host"].String();
    r.kernel = doc["kernel"].String();
    r.arch = doc["arch"].String();
    r.processor = doc["processor"].String();
    r.cpusConfigured = static_cast<int>(doc["cpus_configured"].Integer());
    r.cpusOnline = static_cast<int>(doc["cpus_online"].Integer());
    r.memoryKiB = doc["memory_kib"].Integer();
    r.startEpoch = doc["start_epoch"].Integer();
    r.endEpoch = doc["end_epoch"].Integer();
    r.seconds = static_cast<int>(doc["collect_seconds"].Integer());
    r.pid = static_cast<int>(doc["pid"].Integer(-1));
    r.cpuList = doc["cpu_list"].String();
    r.keyword = doc["keyword"].String();
    r.logLevel = doc["log_level"].String();
    r.tasksFrom = doc["tasks_from"].String();
    for (const JsonValue& item : doc["own_cost"].items) {
        ReportCost c;
        c.phase = item["phase"].String();
        c.wallSeconds = item["wall_s"].number;
        c.welbrin = CpuFromJson(item["welbrin"]);
        c.tools = CpuFromJson(item["tools"]);
        c.perfStat = CpuFromJson(item["perf_stat"]);
        c.perfSampling = CpuFromJson(item["perf_sampling"]);
        if (!c.phase.empty()) {
            r.cost.push_back(c);
        }
    }
    for (const JsonValue& item : doc["tasks"].items) {
        ReportTask t;
        t.name = item["name"].String();
        t.outcome = item["outcome"].String("unknown");
        t.reason = item["reason"].String();
        if (!t.name.empty()) {
            r.tasks.push_back(t);
        }
    }
    return true;
}

void FillHostFacts(RunRecord& r)
{
    struct utsname names;
    if (uname(&names) == 0) {
        r.host = names.nodename;
        r.kernel = names.release;
        r.arch = names.machine;
    }
    r.processor = FirstValue("/proc/cpuinfo", "model name");
    r.cpusConfigured = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
    r.cpusOnline = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    const auto words = ReportText::SplitWords(FirstValue("/proc/meminfo", "MemTotal"));
    double kib = 0;
    if (!words.empty() && ReportText::ParseNumber(words[0], kib)) {
        r.memoryKiB = static_cast<long long>(kib);
    }
}

std::string FormatEpoch(long long epoch)
{
    if (epoch <= 0) {
        return "";
    }
    const time_t t = static_cast<time_t>(epoch);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) {
        return std::to_string(epoch);
    }
    char buf[64];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S %z", &local);
    return buf;
}
