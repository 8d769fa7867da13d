/*
 * Wraps four LinuxOperate lookups so that each one returns its value or throws NotFound carrying
 * the library's error text.
 */
#include "TargetLookup.h"

namespace TargetLookup {

int OwnerOf(LinuxOperate& lop, int tid)
{
    std::string error;
    const std::optional<int> owner = lop.GetPidByTid(tid, error);
    if (!owner) {
        throw NotFound(error);
    }
    return *owner;
}

ThreadSet ThreadsOf(LinuxOperate& lop, int pid, const std::string& threadKeywords)
{
    std::string error;
    std::optional<ThreadSet> threads = lop.GetTidsofPid(pid, threadKeywords, error);
    if (!threads) {
        throw NotFound(error);
    }
    return *threads;
}

std::string CommandOf(LinuxOperate& lop, int pid)
{
    std::string error;
    const std::optional<std::string> command = lop.GetProcessFullCommandwithPid(pid, error);
    if (!command) {
        throw NotFound(error);
    }
    return *command;
}

CoreList CpusOf(LinuxOperate& lop, const std::string& cpuList)
{
    std::string error;
    CoreList cpus = lop.GetCpuListVec(cpuList, error);
    // Unlike the other lookups, failure here is judged by a non-empty error string, so an empty
    // list with no error is returned as it is.
    if (!error.empty()) {
        throw NotFound(error);
    }
    return cpus;
}

}  // namespace TargetLookup
