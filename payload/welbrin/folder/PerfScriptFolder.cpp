#include "PerfScriptFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace folder {
namespace {

size_t SkipSpaces(std::string_view s, size_t i)
{
    while (i < s.size() && IsSpace(s[i])) {
        ++i;
    }
    return i;
}

size_t SkipDigits(std::string_view s, size_t i)
{
    while (i < s.size() && IsDigit(s[i])) {
        ++i;
    }
    return i;
}

bool AllSpaces(std::string_view s)
{
    return SkipSpaces(s, 0) == s.size();
}

std::string_view TrimEndSpaces(std::string_view s)
{
    while (!s.empty() && IsSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// A digit string as a count; one beyond 64 bits counts as a floating figure.
Weight NumberOf(std::string_view digits)
{
    Weight w;
    uint64_t n = 0;
    for (char c : digits) {
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (n > (UINT64_MAX - d) / 10) {
            w.isReal = true;
            w.real = std::strtod(std::string(digits).c_str(), nullptr);
            return w;
        }
        n = n * 10 + d;
    }
    w.whole = n;
    return w;
}

// At s[i]: " pid[/tid] [cpu] seconds.fraction:" as perf prints it in a
// sample header (the leading character any white space).
bool HeaderTimeAt(std::string_view s, size_t i)
{
    if (i >= s.size() || !IsSpace(s[i])) {
        return false;
    }
    size_t j = SkipDigits(s, i + 1);
    if (j == i + 1) {
        return false;
    }
    if (j < s.size() && s[j] == '/') {
        const size_t k = SkipDigits(s, j + 1);
        if (k > j + 1) {
            j = k;
        }
    }
    size_t k = SkipSpaces(s, j);
    if (k == j) {
        return false;
    }
    if (k < s.size() && s[k] == '[') {
        const size_t d = SkipDigits(s, k + 1);
        if (d > k + 1 && d < s.size() && s[d] == ']') {
            const size_t after = SkipSpaces(s, d + 1);
            if (after > d + 1) {
                k = after;
            }
        }
    }
    const size_t sec = SkipDigits(s, k);
    if (sec == k || sec >= s.size() || s[sec] != '.') {
        return false;
    }
    const size_t frac = SkipDigits(s, sec + 1);
    return frac > sec + 1 && frac < s.size() && s[frac] == ':';
}

bool HasHeaderTime(std::string_view s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        if (HeaderTimeAt(s, i)) {
            return true;
        }
    }
    return false;
}

// "  7f12ab sym": a frame indented with spaces.
bool IsSpaceIndentedFrame(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') {
        ++i;
    }
    if (i == 0) {
        return false;
    }
    const size_t hex = i;
    while (i < s.size() && IsHexDigit(s[i])) {
        ++i;
    }
    return i > hex && i + 1 < s.size() && s[i] == ' ' && !IsSpace(s[i + 1]);
}

// In a sample header, from s[at]: white space, "pid" or "pid/tid", white
// space, and the rest of the header.
struct PidField {
    std::string_view pid;
    std::string_view tid;
    size_t restStart = 0;
};

bool PidFieldAt(std::string_view s, size_t at, PidField& field)
{
    const size_t pidStart = SkipSpaces(s, at);
    const size_t pidEnd = SkipDigits(s, pidStart);
    if (pidStart == at || pidEnd == pidStart) {
        return false;
    }
    size_t after = pidEnd;
    field.tid = {};
    if (after < s.size() && s[after] == '/') {
        const size_t tidEnd = SkipDigits(s, after + 1);
        if (tidEnd > after + 1) {
            field.tid = s.substr(after + 1, tidEnd - after - 1);
            after = tidEnd;
        }
    }
    field.restStart = SkipSpaces(s, after);
    if (field.restStart == after) {
        return false;
    }
    field.pid = s.substr(pidStart, pidEnd - pidStart);
    return true;
}

// "872.367310" (seconds, any number of decimals) as whole nanoseconds.
int64_t TimeNs(std::string_view sec, std::string_view frac)
{
    int64_t ns = 0;
    for (char c : sec) {
        ns = ns * 10 + (c - '0');
    }
    ns *= 1000000000;
    int64_t part = 0;
    for (size_t i = 0; i < 9; ++i) {
        part = part * 10 + (i < frac.size() ? frac[i] - '0' : 0);
    }
    return ns + part;
}

// The event's name at the start of what follows the header's fields: the
// first word, up to the first ":" that ends a word ("cpu-clock:u:" names
// "cpu-clock:u").
std::string_view EventName(std::string_view rest)
{
    for (size_t k = 1; k < rest.size() && !IsSpace(rest[0]); ++k) {
        if (IsSpace(rest[k])) {
            return rest.substr(0, k);
        }
        if (rest[k] == ':' && (k + 1 == rest.size() || IsSpace(rest[k + 1]))) {
            return rest.substr(0, k);
        }
    }
    return rest.empty() || IsSpace(rest[0]) ? std::string_view() : rest;
}

// "==> ... next_pid=N": the task a switch brings back, the last one named.
bool NextPid(std::string_view rest, std::string_view& pid)
{
    static constexpr std::string_view kArrow = "==>";
    static constexpr std::string_view kNext = "next_pid=";
    const size_t arrow = rest.find(kArrow);
    if (arrow == std::string_view::npos) {
        return false;
    }
    const size_t from = arrow + kArrow.size();
    for (size_t at = rest.rfind(kNext); at != std::string_view::npos && at >= from;
         at = at == 0 ? std::string_view::npos : rest.rfind(kNext, at - 1)) {
        const char before = rest[at - 1];  // at least the arrow's ">"
        const bool wordBefore = (before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') ||
                                IsDigit(before) || before == '_';
        const size_t digits = at + kNext.size();
        const size_t end = SkipDigits(rest, digits);
        if (!wordBefore && end > digits) {
            pid = rest.substr(digits, end - digits);
            return true;
        }
    }
    return false;
}

}  // namespace

void Weight::Add(uint64_t n)
{
    if (!isReal && whole <= UINT64_MAX - n) {
        whole += n;
        return;
    }
    if (!isReal) {
        real = static_cast<double>(whole);
        isReal = true;
    }
    real += static_cast<double>(n);
}

void Weight::Add(const Weight& w)
{
    if (!w.isReal) {
        Add(w.whole);
        return;
    }
    if (!isReal) {
        real = static_cast<double>(whole);
        isReal = true;
    }
    real += w.real;
}

std::string Weight::Text() const
{
    if (!isReal) {
        return std::to_string(whole);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", real);
    return text;
}

PerfScriptFolder::PerfScriptFolder(FoldOptions options, FILE* warnings)
    : options_(std::move(options)), warnings_(warnings), filter_(options_.event)
{
    if (options_.offCpuTime) {
        // Only the switches are weighed; the other scheduler events of the
        // recording (process exits) carry no off-CPU time.
        options_.event = "sched:sched_switch";
        filter_ = options_.event;
        options_.allEvents = false;
    }
}

void PerfScriptFolder::Line(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const char c = line.empty() ? '\0' : line[0];
    // perf indents frames with a tab; a header may start with spaces (perf
    // pads short process names), so a space-indented line is a frame only
    // when it has no header's "pid time:" part.
    if (c == '\t' || (c == ' ' && inSample_ && IsSpaceIndentedFrame(line) && !HasHeaderTime(line))) {
        if (inSample_ && wanted_) {
            FrameLine(line);
        }
    } else if (AllSpaces(line)) {
        EndSample();
    } else if (c != '#') {  // "#": the header of perf script --header
        StartSample(line);
    }
}

// A frame line: address, symbol (possibly with +offset), then the object in
// parentheses. Anything else indented (source lines of -F +srcline) is not a
// frame; a blank one ends the sample.
void PerfScriptFolder::FrameLine(std::string_view line)
{
    const size_t addr = SkipSpaces(line, 0);
    size_t i = addr;
    while (i < line.size() && IsHexDigit(line[i])) {
        ++i;
    }
    if (i > addr && (i == line.size() || IsSpace(line[i]))) {
        const std::string_view rest = TrimEndSpaces(line.substr(SkipSpaces(line, i)));
        AppendFrameName(line.substr(addr, i - addr), rest, java_, options_.marks, scratch_, frames_);
        frameEnds_.push_back(frames_.size());
    } else if (AllSpaces(line)) {
        EndSample();
    }
}

void PerfScriptFolder::Fold(const std::string& stack, const Weight& weight)
{
    auto it = folded_.find(stack);
    if (it == folded_.end()) {
        it = folded_.emplace(stack, Weight()).first;
    }
    it->second.Add(weight);
}

void PerfScriptFolder::EndSample()
{
    if (inSample_ && wanted_) {
        key_ = root_;
        for (size_t n = frameEnds_.size(); n-- > 0;) {
            const size_t start = n == 0 ? 0 : frameEnds_[n - 1];
            key_ += ';';
            key_.append(frames_, start, frameEnds_[n] - start);
        }
        const bool idle = std::all_of(tid_.begin(), tid_.end(), [](char d) { return d == '0'; });
        if (!options_.offCpuTime) {
            Fold(key_, weight_);
        } else if (!options_.process.empty() && pid_ != options_.process) {
            samplesOfOtherProcesses_++;
        } else if (!idle && hasTime_) {
            // A task switched out twice without a switch-in between (an event
            // lost): the first stack weighs its count.
            auto it = away_.find(tid_);
            if (it != away_.end()) {
                Weight one;
                one.whole = 1;
                Fold(it->second.stack, one);
                samplesWeighedByCount_++;
                it->second.stack = key_;
                it->second.ns = ns_;
            } else {
                away_.emplace(tid_, Away{key_, ns_});
            }
        }
    }
    frames_.clear();
    frameEnds_.clear();
    inSample_ = false;
    wanted_ = false;
}

// The sample header: "comm  tid [cpu] time: [period] event: ..." where comm
// may contain spaces, "pid/tid" replaces tid when perf prints both, and the
// cpu, time and period fields are there only when recorded.
void PerfScriptFolder::StartSample(std::string_view line)
{
    EndSample();
    // The process name is the shortest text followed by white space, the
    // pid[/tid] field and white space again.
    size_t commStart = SkipSpaces(line, 0);
    size_t commEnd = 0;
    PidField field;
    bool found = false;
    for (size_t e = commStart + 1; e < line.size() && !found; ++e) {
        // Only the first of a run of spaces can end the shortest name.
        if (IsSpace(line[e]) && !IsSpace(line[e - 1]) && PidFieldAt(line, e, field)) {
            commEnd = e;
            found = true;
        }
    }
    // A line of white space and the field alone names its process with a
    // white space character: the last but one before the field.
    if (!found && commStart >= 2 && PidFieldAt(line, commStart - 1, field)) {
        commEnd = commStart - 1;
        commStart -= 2;
        found = true;
    }
    if (!found) {
        return;
    }
    const std::string_view comm = line.substr(commStart, commEnd - commStart);
    pid_.assign(field.pid);
    tid_.assign(field.tid.empty() ? field.pid : field.tid);
    hasTime_ = false;
    std::string_view rest = line.substr(field.restStart);

    // "[cpu] "
    if (!rest.empty() && rest[0] == '[') {
        const size_t d = SkipDigits(rest, 1);
        if (d > 1 && d < rest.size() && rest[d] == ']') {
            const size_t after = SkipSpaces(rest, d + 1);
            if (after > d + 1) {
                rest.remove_prefix(after);
            }
        }
    }
    // "seconds.fraction: "
    {
        const size_t sec = SkipDigits(rest, 0);
        if (sec > 0 && sec < rest.size() && rest[sec] == '.') {
            const size_t frac = SkipDigits(rest, sec + 1);
            if (frac > sec + 1 && frac < rest.size() && rest[frac] == ':') {
                ns_ = TimeNs(rest.substr(0, sec), rest.substr(sec + 1, frac - sec - 1));
                hasTime_ = true;
                rest.remove_prefix(SkipSpaces(rest, frac + 1));
            }
        }
    }
    // "period "
    std::string_view period;
    {
        const size_t digits = SkipDigits(rest, 0);
        if (digits > 0 && digits < rest.size() && IsSpace(rest[digits])) {
            period = rest.substr(0, digits);
            rest.remove_prefix(SkipSpaces(rest, digits));
        }
    }
    const std::string_view event = EventName(rest);
    // The period counts only where the event name ends the line; a
    // tracepoint's header goes on with its fields.
    const std::string_view word = TrimEndSpaces(rest);
    const bool eventEndsLine = word.size() >= 2 && word.back() == ':' &&
                               std::none_of(word.begin(), word.end(), IsSpace);
    if (!period.empty() && eventEndsLine) {
        weight_ = NumberOf(period);
    } else {
        weight_ = Weight();
        weight_.whole = 1;
    }
    // Every switch brings a task back: the one named after "==>".
    std::string_view back;
    if (options_.offCpuTime && event == "sched:sched_switch" && hasTime_ && NextPid(rest, back)) {
        auto it = away_.find(std::string(back));
        if (it != away_.end()) {
            const int64_t us = (ns_ - it->second.ns + 500) / 1000;
            Weight w;
            w.whole = us > 0 ? static_cast<uint64_t>(us) : 1;
            Fold(it->second.stack, w);
            switchesWeighed_++;
            away_.erase(it);
        }
    }
    if (options_.allEvents) {
        wanted_ = true;
    } else {
        if (filter_.empty()) {
            filter_.assign(event);
        }
        wanted_ = event == filter_ || (event.size() > filter_.size() && event.substr(0, filter_.size()) == filter_ &&
                                       event[filter_.size()] == ':');
        if (!wanted_ && !warned_ && options_.event.empty()) {
            // Names may hold any byte, a NUL too: written whole.
            std::string warning = "stackcollapse-perf.pl: folding only the samples of '" + filter_ +
                                  "', skipping those of '";
            warning.append(event);
            warning += "' and any other event\n";
            std::fwrite(warning.data(), 1, warning.size(), warnings_);
            warned_ = true;
        }
    }
    java_ = comm.substr(0, 4) == "java";
    std::string root(comm);
    if (options_.rootTid) {
        root += '-';
        root += pid_;
        root += '/';
        root += tid_;
    } else if (options_.rootPid) {
        root += '-';
        root += pid_;
    }
    std::replace(root.begin(), root.end(), ';', ':');
    root_.clear();
    AppendSafeFrame(root, root_);
    inSample_ = true;
}

void PerfScriptFolder::Finish()
{
    EndSample();
    // Tasks still away when the recording ended, or whose switch-in was
    // lost: their stacks weigh their count.
    Weight one;
    one.whole = 1;
    for (const auto& [tid, away] : away_) {
        Fold(away.stack, one);
        tasksWeighedByCount_++;
        samplesWeighedByCount_++;
    }
    away_.clear();
}

std::vector<std::pair<std::string_view, std::string>> PerfScriptFolder::Sorted() const
{
    std::vector<std::pair<std::string_view, std::string>> lines;
    lines.reserve(folded_.size());
    for (const auto& [stack, weight] : folded_) {
        lines.emplace_back(stack, weight.Text());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::pair<std::string, uint64_t>> PerfScriptFolder::Figures() const
{
    return {{"samples_of_other_processes", samplesOfOtherProcesses_},
            {"samples_weighed_by_count", samplesWeighedByCount_},
            {"switches_weighed", switchesWeighed_},
            {"tasks_weighed_by_count", tasksWeighedByCount_}};
}

}  // namespace folder
