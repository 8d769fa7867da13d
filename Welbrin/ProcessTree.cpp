/*
 * Finds and stops the processes under one root by reading /proc, resolved through SysRoot. Each
 * scan records every process's parent and whether it has ended, builds a parent-to-children map
 * and walks it from the root. StopDescendants repeats that scan every step and signals what is
 * still live, so a process started meanwhile is caught; AdoptOrphans must have run first for
 * orphans to stay under the root.
 */
#include "ProcessTree.h"

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "SysRoot.h"

namespace {

struct ProcessEntry {
    int parent = 0;
    bool zombie = false;
};

// /proc/<pid>/stat: "pid (comm) state ppid ...", where comm may hold spaces
// and parentheses, so the fields are read after its last ')'.
bool ReadEntry(int pid, ProcessEntry& entry)
{
    std::ifstream file(SysRoot::Resolve("/proc/" + std::to_string(pid) + "/stat"));
    std::string text;
    if (!file || !std::getline(file, text)) {
        return false;
    }
    // The last ')' is used because comm may contain one: "42 (a) b) S 1" leaves " S 1".
    const auto close = text.rfind(')');
    if (close == std::string::npos) {
        return false;
    }
    std::istringstream fields(text.substr(close + 1));
    char state = '?';
    if (!(fields >> state >> entry.parent)) {
        return false;
    }
    // 'Z' is a zombie, 'X' and 'x' a dead task; all count as ended.
    entry.zombie = state == 'Z' || state == 'X' || state == 'x';
    return true;
}

std::map<int, ProcessEntry> AllProcesses()
{
    std::map<int, ProcessEntry> processes;
    DIR* proc = opendir(SysRoot::Resolve("/proc").c_str());
    if (proc == nullptr) {
        return processes;
    }
    while (const dirent* item = readdir(proc)) {
        const std::string name = item->d_name;
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) == 0) {
            continue;
        }
        ProcessEntry entry;
        // Only entries starting with a digit reach stoi.
        const int pid = std::stoi(name);
        if (ReadEntry(pid, entry)) {
            processes[pid] = entry;
        }
    }
    closedir(proc);
    return processes;
}

void SleepMs(int ms)
{
    // Splits milliseconds into seconds and nanoseconds: 1250 gives {1, 250000000}.
    timespec pause{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

namespace ProcessTree {

void AdoptOrphans()
{
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

bool IsRunning(int pid)
{
    ProcessEntry entry;
    return pid > 0 && ReadEntry(pid, entry) && !entry.zombie;
}

std::vector<int> LiveDescendants(int root)
{
    const auto processes = AllProcesses();
    std::multimap<int, int> children;
    for (const auto& [pid, entry] : processes) {
        children.emplace(entry.parent, pid);
    }
    std::vector<int> live;
    // A stack, so the walk is depth first; zombies are still expanded because their children may
    // be alive, and at() cannot miss since every child key came from processes.
    std::vector<int> queue{root};
    while (!queue.empty()) {
        const int parent = queue.back();
        queue.pop_back();
        const auto range = children.equal_range(parent);
        for (auto it = range.first; it != range.second; ++it) {
            queue.push_back(it->second);
            if (!processes.at(it->second).zombie) {
                live.push_back(it->second);
            }
        }
    }
    return live;
}

bool StopDescendants(int root, int graceMs, int boundMs)
{
    constexpr int kStepMs = 50;
    // waited counts sleep steps, not clock time: with graceMs 1000 and boundMs 3000, sweeps 0 to
    // 950 send SIGTERM, 1000 to 2950 SIGKILL, and at 3000 any survivor gives false.
    for (int waited = 0;; waited += kStepMs) {
        const auto live = LiveDescendants(root);
        if (live.empty()) {
            return true;
        }
        if (waited >= boundMs) {
            return false;
        }
        // Every sweep signals again: a shell may have started a new command
        // since the last one.
        const int signum = waited < graceMs ? SIGTERM : SIGKILL;
        for (int pid : live) {
            // The result is ignored; a process may end between the scan and the signal.
            kill(pid, signum);
        }
        SleepMs(kStepMs);
    }
}

}  // namespace ProcessTree
