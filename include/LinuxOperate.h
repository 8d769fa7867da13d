#ifndef QUENDAR_LINUXOPERATE_H
#define QUENDAR_LINUXOPERATE_H

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "CpuTime.h"
#include "FileOperate.h"
#include "String.h"

// What a command did, as a value of its own: nothing of it is kept in the
// object that ran it, so one object may run commands from several threads.
struct RunResult {
    RunResult() = default;
    RunResult(std::string text, int exitStatus) : output(std::move(text)), status(exitStatus) {}

    std::string output;  // captured, with one trailing line end removed
    int status = 1;      // exit status; 128 + the signal for one ended by a signal
    CpuTime cpu;         // CPU time of the command and of everything it waited for

    // The (output, status) pair of the historical runners.
    std::pair<std::string, int> AsPair() const { return {output, status}; }
};

// The library's window on the running system: command runners, topology
// and process queries, processor identification. Machine facts are read
// through SysRoot::Resolve, so a machine-description root can stand in.
class LinuxOperate {
public:
    explicit LinuxOperate(std::string envp = "");
    ~LinuxOperate();

    // Command runners; the output is echoed to the log as it is read.
    // A command line through the shell (/bin/sh -c), with the system
    // directories last on its search path. Throws std::runtime_error when
    // no shell could be started.
    RunResult Shell(const std::string& shellCommand);
    // The program at pathName with exactly `argv` (its first word the
    // program's own name) and the NAME=value words of envp (m_envp when
    // empty); status 1 and no output when it could not be run.
    RunResult Execute(const std::string& pathName, const std::vector<std::string>& argv, const std::string& envp);
    // A command line of words (quotes group), its first word looked up along
    // the search path of m_envp, run with m_envp.
    RunResult ExecuteLine(const std::string& commandLine);

    // The historical runners, as the tools' users know them. RunShell keeps
    // the last command's results in runShellRetCode and runShellRetStr; the
    // others return (output, status) and leave the object alone.
    int RunShell(std::string shellCommand, int showFlag = 0);
    std::pair<std::string, int> RunShellThread(std::string shellCommand, int showFlag = 0);
    // Runs the program at argv[0] (a path) with argv's words and exactly the
    // NAME=value words of `environment`, no shell in between; its output and
    // error output together make the result's text. Throws
    // std::runtime_error (errno says why) when it cannot be started.
    RunResult RunProgram(std::vector<std::string> argv, std::vector<std::string> environment);
    std::pair<std::string, int> RunExecve(std::string pathName, std::vector<std::string> argv, std::string envp,
                                          int showFlag = 0);
    std::pair<std::string, int> RunExecve(std::string pathName, std::string argv, std::string envp,
                                          int showFlag = 0);
    std::pair<std::string, int> RunExecve(std::string argv, int showFlag = 0);
    // Starts a command line in the background and returns its process id
    // once the program is running; -1 (after one line saying why) when it
    // could not be started.
    int ForkRunBackGround(std::string runCommand);
    // The same for a command given word by word: argv reaches the program
    // exactly as given (its first word names it, looked up along the PATH of
    // `environment` when it has no '/'), with the NAME=value words of
    // `environment` except every variable whose name holds "_proxy" in any
    // letter case.
    int ForkRunBackGround(std::vector<std::string> argv, std::vector<std::string> environment);
    // This process's own environment as NAME=value words.
    static std::vector<std::string> CallerEnvironment();

    // Topology and processes.
    int GetProcessorCount();
    int GetDieCount();
    bool CheckCoreOnline(int core);
    // The online CPUs of a CPU list (ParseCpuList), in the list's order;
    // "-1" gives {-1}. A malformed list gives an empty vector and the
    // reason in `error`: the program decides what to do with it.
    std::vector<int> GetCpuListVec(std::string cpuListStr, std::string& error);
    std::string GetCpuListstr(std::vector<int> cpuList);
    // True for "-1" or a CPU list whose numbers are at most kMaxCpuNumber.
    bool IsCpuListText(std::string cpuListStr);
    static constexpr long kMaxCpuNumber = 65535;
    // True when threadKeywords compiles as an ECMAScript expression within
    // the bounds below (the standard engine compiles by recursion, so a long
    // or deeply nested pattern would exhaust the stack) and without
    // back-references (matching is kept to polynomial time).
    bool IsThreadKeywordsText(std::string threadKeywords);
    static constexpr size_t kMaxThreadKeywordsLength = 256;
    static constexpr int kMaxThreadKeywordsDepth = 16;
    // Under a machine-description root: its online CPU list; else empty.
    std::string GetOnlineCpuListStr();
    // The CPUs process `pid` may run on, written as taskset lists them
    // ("0-3,8,10,11": runs of three or more as ranges); empty when the
    // process cannot be asked.
    std::string GetAffinityListStr(int pid);
    // The lookups below find nothing for an id that is not (or no longer)
    // on the system: then they return nothing and say why in `error`, one
    // line, and the program decides.
    // The process that owns thread or process tid; -1 gives -1.
    std::optional<int> GetPidByTid(int tid, std::string& error);
    // The threads of pid whose names match threadKeywords (all when empty);
    // -1 gives {-1}. A keyword expression that is not usable is refused too.
    std::optional<std::unordered_set<int>> GetTidsofPid(int pid, std::string threadKeywords, std::string& error);
    // The command line of process pid, or the name of thread pid.
    std::optional<std::string> GetProcessFullCommandwithPid(int pid, std::string& error);
    std::string GetProcessFullCommandwithTid(int pid, int tid);
    std::vector<std::string> GetDirFullFiles(std::string dirPath, std::vector<std::string> files, bool subFileFlag,
                                             int findType);
    std::vector<std::string> GetWildcardPath(std::string path);
    // The path to read for a machine path (the machine-description root).
    std::string MachinePath(std::string path);

    // Processor identification.
    std::string GetQuendarProcessor();
    bool CheckIfQuendarProcessor();
    bool ProcessorCheck();
    int GetCoreCount();

    int runShellRetCode;
    std::string runShellRetStr;
    int m_numaCount;
    int m_coreCount;
    std::string m_envp;
    std::unique_ptr<String> m_str;
    std::unique_ptr<FileOperate> m_fop;

private:
    std::string ProgramPathOf(std::string word);
    int StartInBackground(const std::string& path, std::vector<std::string> words,
                           std::vector<std::string> envWords, const std::string& shown);
    int ConfiguredCoreCount();
};

#endif
