// Sockets, dies, online CPUs, CPU lists, processes and threads, directory
// listings. Machine facts are read through the machine-description root;
// processes and threads always come from the running kernel.
#include <dirent.h>
#include <glob.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <regex>

#include "CpuList.h"
#include "LinuxOperate.h"
#include "Logger.h"
#include "SysRoot.h"

namespace {
Logger log;
String innerStr;

// GetDieCount probes node0 through node31 only.
constexpr int kMaxNodes = 32;
// GetProcessorCount looks for socket labels 1 through 16 only.
constexpr int kMaxSockets = 16;

bool IsDecimal(const std::string& text)
{
    // Nine digits at most keeps every accepted value below 1,000,000,000, so the later atoi calls
    // cannot overflow an int.
    if (text.empty() || text.size() > 9) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Deepest nesting of groups in an ECMAScript pattern: escaped characters and
// bracket expressions open no group.
int GroupDepth(const std::string& pattern)
{
    // Traces nesting: "((a*)*)*b" reaches depth 2, "[(]x" stays at 0 because the '(' is a bracket
    // member, and "\(" stays at 0 because it is escaped.
    int depth = 0;
    int deepest = 0;
    bool inBracket = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\\') {
            // Skips the escaped character, including inside a bracket, so "[\]]" does not close
            // the bracket at the escaped ']'.
            ++i;
        } else if (inBracket) {
            inBracket = c != ']';
        } else if (c == '[') {
            inBracket = true;
            // A ']' right after '[' or '[^' is a member, not the end.
            if (i + 1 < pattern.size() && pattern[i + 1] == '^') {
                ++i;
            }
            if (i + 1 < pattern.size() && pattern[i + 1] == ']') {
                ++i;
            }
        } else if (c == '(') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ')' && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

bool WithinKeywordBounds(const std::string& pattern)
{
    // The length test runs first, so GroupDepth only scans patterns that are already within the
    // length limit.
    return pattern.size() <= LinuxOperate::kMaxThreadKeywordsLength &&
           GroupDepth(pattern) <= LinuxOperate::kMaxThreadKeywordsDepth;
}

// The thread keyword expression, ECMAScript grammar. With the GNU library it
// is matched in polynomial time (no back-references then): a pattern such as
// ((a*)*)*b would otherwise backtrack for hours over one thread name.
std::regex KeywordExpression(const std::string& pattern)
{
#ifdef __GLIBCXX__
    return std::regex(pattern, std::regex::ECMAScript | std::regex_constants::__polynomial);
#else
    return std::regex(pattern, std::regex::ECMAScript);
#endif
}

}  // namespace

LinuxOperate::LinuxOperate(std::string envp)
    : runShellRetCode(-1),
      runShellRetStr(),
      m_numaCount(-1),
      m_coreCount(0),
      m_envp(envp),
      m_str(new String()),
      m_fop(new FileOperate())
{
    // This runs in the body, after m_fop has been constructed, because ConfiguredCoreCount calls
    // m_fop->isDir on a described machine.
    m_coreCount = ConfiguredCoreCount();
}

LinuxOperate::~LinuxOperate() = default;

std::string LinuxOperate::MachinePath(std::string path)
{
    return SysRoot::Resolve(path);
}

int LinuxOperate::GetProcessorCount()
{
    // The raw DMI table is searched as text. Socket n counts when "CPUnn" (two digits) or "CPUn"
    // occurs anywhere in it; for example, a table containing "CPU01" and "CPU02" gives 2.
    const std::string table = m_fop->ReadFile(SysRoot::Resolve("/sys/firmware/dmi/tables/DMI"));
    int sockets = 0;
    for (int n = 1; n <= kMaxSockets; ++n) {
        if (table.find(m_str->GetCFormatStr("CPU%02d", n)) != std::string::npos ||
            table.find(m_str->GetCFormatStr("CPU%d", n)) != std::string::npos) {
            ++sockets;
        }
    }
    return sockets;
}

int LinuxOperate::GetDieCount()
{
    int dies = 0;
    for (int node = 0; node < kMaxNodes; ++node) {
        const std::string path = m_str->GetCFormatStr("/sys/devices/system/node/node%d/cpulist", node);
        // A node counts as a die when its cpulist reads non-empty. Gaps in node numbering are
        // allowed, because every index up to 31 is tried.
        if (!m_fop->ReadFile(SysRoot::Resolve(path)).empty()) {
            ++dies;
        }
    }
    return dies;
}

bool LinuxOperate::CheckCoreOnline(int core)
{
    // CPU 0 is reported online without reading any file.
    if (core == 0) {
        return true;
    }
    const std::string path = SysRoot::Resolve(m_str->GetCFormatStr("/sys/devices/system/cpu/cpu%d/online", core));
    // A missing online file means offline; otherwise the content must compare equal to "1".
    return m_fop->ExistFile(path) && m_fop->ReadFile(path) == "1";
}

bool LinuxOperate::IsCpuListText(std::string cpuListStr)
{
    // "-1" is the all-CPUs marker and is accepted before parsing.
    if (cpuListStr == "-1") {
        return true;
    }
    const CpuListText list = ParseCpuList(cpuListStr);
    if (!list.Ok()) {
        return false;
    }
    for (const auto& range : list.ranges) {
        // A list that parses is still refused if any range ends above kMaxCpuNumber.
        if (range.second > kMaxCpuNumber) {
            return false;
        }
    }
    return true;
}

std::vector<int> LinuxOperate::GetCpuListVec(std::string cpuListStr, std::string& error)
{
    if (cpuListStr == "-1") {
        return {-1};
    }
    std::vector<int> cores;
    // An empty list yields no CPUs and leaves `error` untouched.
    if (cpuListStr.empty()) {
        return cores;
    }
    if (!IsCpuListText(cpuListStr)) {
        error = "invalid CPU list \"" + cpuListStr +
                "\": expected -1 (all CPUs) or comma-separated CPU numbers and ranges such as 0-3,8 (0 to " +
                std::to_string(kMaxCpuNumber) + ")";
        return cores;
    }
    // Ranges are expanded and only online CPUs are kept: "0-3,8" with CPU 2 offline gives
    // {0,1,3,8}. The earlier bound check on kMaxCpuNumber keeps each cast to int in range.
    for (const auto& range : ParseCpuList(cpuListStr).ranges) {
        for (long core = range.first; core <= range.second; ++core) {
            if (CheckCoreOnline(static_cast<int>(core))) {
                cores.push_back(static_cast<int>(core));
            }
        }
    }
    return cores;
}

std::string LinuxOperate::GetCpuListstr(std::vector<int> cpuList)
{
    // Sorting and removing duplicates come before formatting, so {3,1,3} is formatted as {1,3}.
    std::sort(cpuList.begin(), cpuList.end());
    cpuList.erase(std::unique(cpuList.begin(), cpuList.end()), cpuList.end());
    return CpuListTextOf(cpuList, 2);
}

std::string LinuxOperate::GetOnlineCpuListStr()
{
    // A live system yields an empty string here; only a described machine reports its online file,
    // trimmed at both ends.
    if (!SysRoot::IsDescribed()) {
        return std::string();
    }
    return m_str->RemoveSpaceBothEnd(m_fop->ReadFile(SysRoot::Resolve("/sys/devices/system/cpu/online")));
}

std::string LinuxOperate::GetAffinityListStr(int pid)
{
    // The kernel refuses a set smaller than its own CPU count: grow it until
    // the answer fits.
    for (size_t cpus = 1024; cpus <= (1u << 22); cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) {
            return std::string();
        }
        const size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        if (::sched_getaffinity(pid, size, set) != 0) {
            const int err = errno;
            CPU_FREE(set);
            if (err == EINVAL) {
                continue;
            }
            // Any other failure, or running past the largest size, returns an empty string.
            return std::string();
        }
        std::vector<int> allowed;
        // Every bit of the mask that was accepted is scanned, and each set bit becomes one CPU
        // number.
        for (size_t cpu = 0; cpu < cpus; ++cpu) {
            if (CPU_ISSET_S(cpu, size, set)) {
                allowed.push_back(static_cast<int>(cpu));
            }
        }
        CPU_FREE(set);
        return AffinityListText(allowed);
    }
    return std::string();
}

bool LinuxOperate::IsThreadKeywordsText(std::string threadKeywords)
{
    if (!WithinKeywordBounds(threadKeywords)) {
        return false;
    }
    // The expression is only compiled to see whether it is refused; compiling goes through
    // KeywordExpression, so it uses the same grammar and flags as GetTidsofPid.
    try {
        const std::regex expression = KeywordExpression(threadKeywords);
        (void)expression;
        return true;
    } catch (const std::regex_error&) {
        return false;
    }
}

std::optional<int> LinuxOperate::GetPidByTid(int tid, std::string& error)
{
    if (tid == -1) {
        // -1 stands for all and is passed through unchanged.
        return -1;
    }
    // Lists the entries directly under the live /proc. Only names that are decimal are treated as
    // process ids.
    const std::vector<std::string> entries = GetDirFullFiles("/proc", {}, false, 1);
    for (const std::string& entry : entries) {
        const std::string name = m_str->GetSplitSubStr(entry, 3, '/');
        if (!IsDecimal(name)) {
            continue;
        }
        // A thread appears as <process>/task/<tid>, and the first process holding it wins. A main
        // thread's id equals its process id, so a process id maps to itself.
        if (m_fop->isDir(m_str->GetCFormatStr("%s/task/%d", entry.c_str(), tid))) {
            return std::atoi(name.c_str());
        }
    }
    error = "pid or tid: " + std::to_string(tid) + " is not found";
    return std::nullopt;
}

std::optional<std::unordered_set<int>> LinuxOperate::GetTidsofPid(int pid, std::string threadKeywords,
                                                                  std::string& error)
{
    if (pid == -1) {
        // -1 is returned as the single-member set {-1}, which keeps the all marker.
        return std::unordered_set<int>{-1};
    }
    const std::string taskDir = m_str->GetCFormatStr("/proc/%d/task", pid);
    // Threads always come from the running kernel's /proc, never through the description root.
    DIR* dir = ::opendir(taskDir.c_str());
    if (dir == nullptr) {
        std::printf("Failed to open directory %s\n", taskDir.c_str());
        std::fflush(stdout);
        error = "pid: " + std::to_string(pid) + " is not found on system";
        return std::nullopt;
    }
    // The expression is compiled once before the loop. Each refusal closes the directory before
    // returning.
    std::regex expression;
    if (!threadKeywords.empty()) {
        if (!WithinKeywordBounds(threadKeywords)) {
            ::closedir(dir);
            error = "invalid thread keyword expression: longer than " + std::to_string(kMaxThreadKeywordsLength) +
                    " characters or groups nested deeper than " + std::to_string(kMaxThreadKeywordsDepth);
            return std::nullopt;
        }
        try {
            expression = KeywordExpression(threadKeywords);
        } catch (const std::regex_error& refused) {
            ::closedir(dir);
            error = "invalid thread keyword expression \"" + threadKeywords + "\" (" + refused.what() +
                    "): expected an ECMAScript regular expression such as worker|io_[0-9]+";
            return std::nullopt;
        }
    }
    std::unordered_set<int> tids;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Skips "." and ".." and any entry whose name is not a short decimal number.
        if (name.empty() || name[0] == '.' || !IsDecimal(name)) {
            continue;
        }
        const int tid = std::atoi(name.c_str());
        // With no keywords, every thread is kept.
        if (threadKeywords.empty()) {
            tids.insert(tid);
            continue;
        }
        const std::string comm = m_fop->ReadFile(taskDir + "/" + name + "/comm");
        // regex_search matches anywhere in the thread name, so worker|io_[0-9]+ keeps a thread
        // named "io_3" and also one named "my_worker".
        if (std::regex_search(comm, expression)) {
            tids.insert(tid);
        }
    }
    ::closedir(dir);
    return tids;
}

std::optional<std::string> LinuxOperate::GetProcessFullCommandwithPid(int pid, std::string& error)
{
    // If `pid` is actually a thread of another process, the result is that thread's name, not a
    // command line.
    const std::optional<int> owner = GetPidByTid(pid, error);
    if (!owner) {
        return std::nullopt;
    }
    if (*owner != pid) {
        return GetProcessFullCommandwithTid(*owner, pid);
    }
    // cmdline separates its arguments with NUL bytes, and the replace below turns them into
    // spaces: "sleep\0" "5\0" becomes "sleep 5 ".
    std::string text = m_fop->ReadFile(m_str->GetCFormatStr("/proc/%d/cmdline", pid));
    if (text.empty()) {
        // Kernel threads have no command line, only a name.
        text = m_fop->ReadFile(m_str->GetCFormatStr("/proc/%d/comm", pid));
    }
    // An empty result is reported on stderr but still returned as an empty string, not as nullopt.
    if (text.empty()) {
        std::cerr << "pid: " << pid << " is not found on system" << std::endl;
    }
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

std::string LinuxOperate::GetProcessFullCommandwithTid(int pid, int tid)
{
    // The name is read straight from the live task directory. Failure gives an empty string and a
    // message on stderr.
    std::string text = m_fop->ReadFile(m_str->GetCFormatStr("/proc/%d/task/%d/comm", pid, tid));
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (text.empty()) {
        std::cerr << "pid: " << pid << " tid: " << tid << " is not found" << std::endl;
    }
    return text;
}

// Results are appended to `files`, which is returned as is when the path is not a usable
// directory. Regular files at the top level are always added. findType 1 or 2 also adds
// subdirectories. With subFileFlag set and findType other than 1, regular files one level down are
// added as well.
std::vector<std::string> LinuxOperate::GetDirFullFiles(std::string dirPath, std::vector<std::string> files,
                                                       bool subFileFlag, int findType)
{
    if (dirPath.empty() || !m_fop->isDir(dirPath)) {
        return files;
    }
    std::string absolute = dirPath;
    // Only a relative path goes through realpath; an absolute one is used exactly as given.
    if (dirPath[0] != '/') {
        char resolved[PATH_MAX] = {0};
        if (::realpath(dirPath.c_str(), resolved) == nullptr) {
            return files;
        }
        absolute = resolved;
    }
    DIR* dir = ::opendir(absolute.c_str());
    if (dir == nullptr) {
        return files;
    }
    // For "/" the prefix is left empty, so children become "/proc" rather than "//proc".
    const std::string base = absolute == "/" ? std::string() : absolute;
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = base + "/" + name;
        if (m_fop->isDir(path)) {
            if (findType == 1 || findType == 2) {
                files.push_back(path);
            }
            if (findType == 1 || !subFileFlag) {
                continue;
            }
            // One level down, regular files only.
            DIR* sub = ::opendir(path.c_str());
            if (sub == nullptr) {
                continue;
            }
            while (struct dirent* inner = ::readdir(sub)) {
                const std::string innerPath = path + "/" + inner->d_name;
                if (m_fop->isFile(innerPath)) {
                    files.push_back(innerPath);
                }
            }
            ::closedir(sub);
        } else if (m_fop->isFile(path)) {
            files.push_back(path);
        }
    }
    ::closedir(dir);
    QUENDAR_LOG(DEBUG, "Get files on path: %s", dirPath.c_str());
    // The full list is logged at the NONE level, which Log prints without the stamped prefix.
    QUENDAR_LOG(NONE, "%s", m_str->transferVectoStr(files).c_str());
    return files;
}

std::vector<std::string> LinuxOperate::GetWildcardPath(std::string path)
{
    std::vector<std::string> matches;
    // `found` is value-initialized, so globfree runs on every path, even when glob fails or
    // matches nothing.
    glob_t found {};
    if (::glob(path.c_str(), GLOB_ONLYDIR | GLOB_MARK, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const std::string match = found.gl_pathv[i];
            // GLOB_ONLYDIR is only a hint; the marked slash tells directories.
            if (!match.empty() && match.back() == '/') {
                matches.push_back(match);
            }
        }
    }
    ::globfree(&found);
    // Every match ends in '/', and nothing matched gives an empty vector.
    return matches;
}
