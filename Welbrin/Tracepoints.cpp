/*
 * Decides which wanted tracepoints the kernel offers and turns the chosen names into perf record
 * options. ChooseMachineTracepoints reads the event list from tracefs or its older debugfs place,
 * mounting tracefs when it is missing, and the overload taking `perfList` asks perf only when that
 * fails. Each path ends in ChooseTracepoints, which splits the wanted names into present and
 * missing; with no list at all the choice is unknown and every wanted name stays present.
 */
#include "Tracepoints.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include "SysRoot.h"

namespace {

const char kTracefs[] = "/sys/kernel/tracing";

bool ReadTracingEvents(std::string& events)
{
    // The first place that opens and is not empty wins; each path is passed through
    // SysRoot::Resolve before it is opened.
    for (const char* place : {"/sys/kernel/tracing/available_events", "/sys/kernel/debug/tracing/available_events"}) {
        std::ifstream file(SysRoot::Resolve(place));
        if (!file) {
            continue;
        }
        std::ostringstream text;
        text << file.rdbuf();
        // An empty file counts as not found, and the next place is tried.
        if (!text.str().empty()) {
            events = text.str();
            return true;
        }
    }
    return false;
}

bool FileHasWord(const std::string& path, const std::string& word)
{
    std::ifstream file(path);
    // Compares whitespace-separated words; a file that cannot be opened yields no words and so
    // false.
    for (std::string item; file >> item;) {
        if (item == word) {
            return true;
        }
    }
    return false;
}

// Mounts tracefs at its usual place when the kernel has it and nothing is
// mounted there, as perf itself does when it records tracepoints.
bool MountTracefs()
{
    // No mount when SysRoot::IsDescribed is true; the checks below read /proc through SysRoot, but
    // stat and mount use the real path.
    if (SysRoot::IsDescribed()) {
        return false;
    }
    struct stat place {};
    // Mounts only when /proc/filesystems lists tracefs, the mount point is an existing directory
    // and no word of /proc/self/mounts equals that path.
    if (!FileHasWord(SysRoot::Resolve("/proc/filesystems"), "tracefs") || stat(kTracefs, &place) != 0 ||
        !S_ISDIR(place.st_mode) || FileHasWord(SysRoot::Resolve("/proc/self/mounts"), kTracefs)) {
        return false;
    }
    // The flags forbid setuid bits, device files and execution on the new mount.
    return mount("tracefs", kTracefs, "tracefs", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0;
}

}  // namespace

TracepointChoice ChooseTracepoints(const std::vector<std::string>& wanted, const std::string& availableEvents,
                                   bool known)
{
    TracepointChoice choice;
    choice.known = known;
    if (!known) {
        choice.present = wanted;
        return choice;
    }
    std::set<std::string> events;
    std::istringstream lines(availableEvents);
    for (std::string line; std::getline(lines, line);) {
        // Trailing '\r' and spaces are cut so "sched:sched_switch \r" matches
        // "sched:sched_switch".
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.pop_back();
        }
        events.insert(line);
    }
    for (const auto& name : wanted) {
        (events.count(name) != 0 ? choice.present : choice.missing).push_back(name);
    }
    return choice;
}

TracepointChoice ChooseTracepointsFromPerfList(const std::vector<std::string>& wanted, const std::string& perfList)
{
    std::string events;
    std::istringstream lines(perfList);
    for (std::string line; std::getline(lines, line);) {
        // Only tracepoint lines count, and their first word is the name: "  sched:sched_switch
        // [Tracepoint event]" yields "sched:sched_switch".
        if (line.find("[Tracepoint event]") == std::string::npos) {
            continue;
        }
        std::istringstream words(line);
        std::string name;
        if (words >> name) {
            events += name + "\n";
        }
    }
    return ChooseTracepoints(wanted, events, !events.empty());
}

TracepointChoice ChooseMachineTracepoints(const std::vector<std::string>& wanted)
{
    std::string events;
    // The mount is tried only when the first read fails, and the read is repeated only when the
    // mount succeeded.
    if (ReadTracingEvents(events) || (MountTracefs() && ReadTracingEvents(events))) {
        return ChooseTracepoints(wanted, events, true);
    }
    return ChooseTracepoints(wanted, "", false);
}

TracepointChoice ChooseMachineTracepoints(const std::vector<std::string>& wanted,
                                          const std::function<std::string()>& perfList)
{
    TracepointChoice choice = ChooseMachineTracepoints(wanted);
    // perf is asked only when the tracing files told nothing, and its answer replaces the unknown
    // choice only when it listed a tracepoint.
    if (!choice.known && perfList) {
        const TracepointChoice listed = ChooseTracepointsFromPerfList(wanted, perfList());
        if (listed.known) {
            return listed;
        }
    }
    return choice;
}

std::string TracepointOptions(const std::vector<std::string>& tracepoints)
{
    std::string options;
    for (const auto& name : tracepoints) {
        // {"a", "b"} gives "-e a -e b"; an empty list gives an empty string.
        options += (options.empty() ? "-e " : " -e ") + name;
    }
    return options;
}
