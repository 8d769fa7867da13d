/*
 * Writes a run's record to JSON and reads it back, and gathers this machine's host facts and
 * formats times for the page. Writing uses ordered_json, so the keys appear in the file in the
 * order given, with optional parts added only when known. Reading first checks the parse outcome
 * and the schema version before touching the caller's record. Then every field is taken through
 * tolerant helpers (Member, Text, Whole, Seconds, Items) that fall back to a default for any
 * missing or mistyped value, so a record from another Welbrin yields partial data rather than
 * failing.
 */
#include "RunRecord.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cmath>
#include <ctime>

#include "JsonLimits.h"
#include "MachineContextJson.h"
#include "RecordJson.h"
#include "ReportText.h"
#include "SysRoot.h"

const char kRunRecordFile[] = "welbrin_run.json";

namespace {
// Raised when the record's shape changes in a way old readers would misread.
constexpr int kSchemaVersion = 1;

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json CpuJson(const CpuTime& t)
{
    return {{"user_s", t.user}, {"system_s", t.system}};
}

// The member `key` of `object`, or null when it is absent or `object` is no
// object: a record from another Welbrin may lack anything.
const json& Member(const json& object, const char* key)
{
    // A static null gives the function something to return by reference when the key is missing.
    static const json absent;
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

std::string Text(const json& object, const char* key, const std::string& fallback = "")
{
    const json& v = Member(object, key);
    return v.is_string() ? v.get<std::string>() : fallback;
}

long long Whole(const json& object, const char* key, long long fallback = 0)
{
    const json& v = Member(object, key);
    // Values of 9e15 or more in size, and anything that fails the comparison, fall back, keeping
    // the result within the range a double holds exactly. For example, 1.5e16 gives the fallback.
    if (!v.is_number() || !(std::fabs(v.get<double>()) < 9e15)) {
        return fallback;
    }
    // A float is cut toward zero, so 12.9 reads as 12.
    return v.is_number_float() ? static_cast<long long>(v.get<double>()) : v.get<long long>();
}

double Seconds(const json& object, const char* key)
{
    const json& v = Member(object, key);
    return v.is_number() ? v.get<double>() : 0;
}

CpuTime CpuFromJson(const json& v)
{
    CpuTime t;
    t.user = Seconds(v, "user_s");
    t.system = Seconds(v, "system_s");
    return t;
}

// The items of the array `key`, none when it is absent or no array.
const json& Items(const json& object, const char* key)
{
    // A static empty array lets callers loop over a missing or non-array member and get no items.
    static const json none = json::array();
    const json& v = Member(object, key);
    return v.is_array() ? v : none;
}

// The value after "name:" on the first line of a machine file that has it.
std::string FirstValue(const std::string& path, const std::string& name)
{
    std::string content;
    std::string reason;
    // A file that cannot be read gives an empty value.
    if (!ReportText::ReadRunFile(SysRoot::Resolve(path), content, reason)) {
        return "";
    }
    for (const std::string& line : ReportText::SplitLines(content)) {
        // Matches on the line's prefix. For example, "model name\t: X" with name "model name"
        // gives "X". A matching line without a colon is skipped and the search goes on.
        if (line.compare(0, name.size(), name) == 0) {
            const size_t colon = line.find(':');
            if (colon == std::string::npos) {
                continue;
            }
            const size_t start = line.find_first_not_of(" \t", colon + 1);
            // A match with nothing but blanks after the colon ends the search with an empty value.
            return start == std::string::npos ? "" : line.substr(start);
        }
    }
    return "";
}
}  // namespace

std::string RunRecordToJson(const RunRecord& r)
{
    ordered_json doc = {
        {"schema_version", kSchemaVersion},
        {"welbrin_version", r.version},
        {"host", r.host},
        {"kernel", r.kernel},
        {"arch", r.arch},
        {"processor", r.processor},
        {"cpus_configured", r.cpusConfigured},
        {"cpus_online", r.cpusOnline},
        {"memory_kib", r.memoryKiB},
        {"start_epoch", r.startEpoch},
        {"end_epoch", r.endEpoch},
        {"collect_seconds", r.seconds},
        {"pid", r.pid},
        {"cpu_list", r.cpuList},
        {"keyword", r.keyword},
        {"log_level", r.logLevel},
        {"tasks_from", r.tasksFrom},
    };
    // A reader that knows the run's settings can tell what changed between
    // two runs; the line says it in the words the run printed.
    if (r.context) {
        doc["context"] = MachineContextToJson(*r.context);
        // The flag is written whenever a context is present; the line that explains it is written
        // only when the flag is true.
        doc["bios_changes_pending"] = BiosChangesPending(r);
        if (BiosChangesPending(r)) {
            doc["bios_changes_pending_line"] = kBiosChangesPendingLine;
        }
    }
    // Absent, not empty, when the cost was not measured.
    if (!r.cost.empty()) {
        ordered_json& cost = doc["own_cost"] = ordered_json::array();
        for (const ReportCost& c : r.cost) {
            cost.push_back({{"phase", c.phase},
                            {"wall_s", c.wallSeconds},
                            {"welbrin", CpuJson(c.welbrin)},
                            {"tools", CpuJson(c.tools)},
                            {"perf_stat", CpuJson(c.perfStat)},
                            {"perf_sampling", CpuJson(c.perfSampling)}});
        }
    }
    // "tasks" is always written, as an empty array when there are no tasks.
    ordered_json& tasks = doc["tasks"] = ordered_json::array();
    for (const ReportTask& t : r.tasks) {
        ordered_json task = {{"name", t.name}, {"outcome", t.outcome}, {"reason", t.reason}};
        if (!t.notes.empty()) {
            // Notes are left out of a task that has none.
            task["notes"] = t.notes;
        }
        tasks.push_back(task);
    }
    return RecordJsonText(doc);
}

bool RunRecordFromJson(const std::string& text, RunRecord& r, std::string& reason)
{
    return ReadRunRecord(text, r, reason) == RecordRead::Read;
}

RecordRead ReadRunRecord(const std::string& text, RunRecord& r, std::string& reason)
{
    json doc;
    // Only TooDeep gets "is " put before its reason; TooLarge keeps the parser's reason as it is,
    // and NotJson counts as not a record rather than past a limit.
    switch (RecordJsonParse(text, doc, reason)) {
        case JsonReadOutcome::Read:
            break;
        case JsonReadOutcome::TooDeep:
            reason = "is " + reason;
            return RecordRead::PastLimit;
        case JsonReadOutcome::TooLarge:
            return RecordRead::PastLimit;
        case JsonReadOutcome::NotJson:
            return RecordRead::NotRecord;
    }
    if (!doc.is_object()) {
        reason = "not a JSON object";
        return RecordRead::NotRecord;
    }
    // A missing or non-numeric version reads as -1, so it fails like 0 or any version newer than
    // kSchemaVersion.
    const long long schema = Whole(doc, "schema_version", -1);
    if (schema < 1 || schema > kSchemaVersion) {
        reason = "unknown schema_version " + std::to_string(schema);
        return RecordRead::NotRecord;
    }
    // The caller's record is reset only after the checks pass, so a rejected text leaves it
    // untouched apart from `reason`.
    r = RunRecord();
    r.version = Text(doc, "welbrin_version");
    r.host = Text(doc, "host");
    r.kernel = Text(doc, "kernel");
    r.arch = Text(doc, "arch");
    r.processor = Text(doc, "processor");
    r.cpusConfigured = static_cast<int>(Whole(doc, "cpus_configured"));
    r.cpusOnline = static_cast<int>(Whole(doc, "cpus_online"));
    r.memoryKiB = Whole(doc, "memory_kib");
    r.startEpoch = Whole(doc, "start_epoch");
    r.endEpoch = Whole(doc, "end_epoch");
    r.seconds = static_cast<int>(Whole(doc, "collect_seconds"));
    // A missing pid reads as -1, the record's value for the whole system.
    r.pid = static_cast<int>(Whole(doc, "pid", -1));
    r.cpuList = Text(doc, "cpu_list");
    r.keyword = Text(doc, "keyword");
    r.logLevel = Text(doc, "log_level");
    r.tasksFrom = Text(doc, "tasks_from");
    const json& context = Member(doc, "context");
    if (!context.is_null()) {
        std::string why;
        // In the order of its names as the reader of contexts takes them;
        // read again within the limits like the record it came in.
        const std::string contextText = context.dump();
        JsonMemoryBudget budget(contextText.size());
        ordered_json ordered;
        ReadJsonWithin(contextText, budget, ordered, why);
        // A context that does not parse leaves `context` empty and says why in contextNote.
        r.context = MachineContextFromJson(ordered, why);
        if (!r.context) {
            r.contextNote = "its machine's context is damaged (" + why + ")";
        }
    } else {
        r.contextNote = "its record holds no machine's context";
    }
    for (const json& item : Items(doc, "own_cost")) {
        ReportCost c;
        c.phase = Text(item, "phase");
        c.wallSeconds = Seconds(item, "wall_s");
        c.welbrin = CpuFromJson(Member(item, "welbrin"));
        c.tools = CpuFromJson(Member(item, "tools"));
        c.perfStat = CpuFromJson(Member(item, "perf_stat"));
        c.perfSampling = CpuFromJson(Member(item, "perf_sampling"));
        // A cost entry without a phase is dropped.
        if (!c.phase.empty()) {
            r.cost.push_back(c);
        }
    }
    for (const json& item : Items(doc, "tasks")) {
        ReportTask t;
        t.name = Text(item, "name");
        // A task without an outcome reads as "unknown".
        t.outcome = Text(item, "outcome", "unknown");
        t.reason = Text(item, "reason");
        for (const json& note : Items(item, "notes")) {
            // Notes that are not strings are skipped.
            if (note.is_string()) {
                t.notes.push_back(note.get<std::string>());
            }
        }
        // A task without a name is dropped.
        if (!t.name.empty()) {
            r.tasks.push_back(t);
        }
    }
    return RecordRead::Read;
}

bool BiosChangesPending(const RunRecord& record)
{
    return record.context && PendingBiosChanges(*record.context);
}

void FillHostFacts(RunRecord& r)
{
    struct utsname names;
    // If uname fails, host, kernel and arch keep whatever they held.
    if (uname(&names) == 0) {
        r.host = names.nodename;
        r.kernel = names.release;
        r.arch = names.machine;
    }
    r.processor = FirstValue("/proc/cpuinfo", "model name");
    // sysconf gives -1 when it cannot tell, and that -1 is stored.
    r.cpusConfigured = static_cast<int>(sysconf(_SC_NPROCESSORS_CONF));
    r.cpusOnline = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    // The value after "MemTotal:" is a number followed by a unit, so the first word is the number.
    // If it does not parse, memoryKiB is left as it was.
    const auto words = ReportText::SplitWords(FirstValue("/proc/meminfo", "MemTotal"));
    double kib = 0;
    if (!words.empty() && ReportText::ParseNumber(words[0], kib)) {
        r.memoryKiB = static_cast<long long>(kib);
    }
}

std::string FormatEpoch(long long epoch)
{
    // Zero or a negative epoch means not recorded and formats as empty.
    if (epoch <= 0) {
        return "";
    }
    const time_t t = static_cast<time_t>(epoch);
    struct tm local;
    if (localtime_r(&t, &local) == nullptr) {
        // A time that localtime_r cannot convert is shown as the raw number.
        return std::to_string(epoch);
    }
    char buf[64];
    strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S %z", &local);
    return buf;
}
