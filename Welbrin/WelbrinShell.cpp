#include "WelbrinShell.h"

#include <cstdlib>

#include "LinuxOperate.h"
#include "obfuscator.h"

namespace {

// The carried tools' programs. A fixed name under /tmp, and still safe to run
// from as root: the installer fills it in a private mkdtemp directory, renames
// it into place and checks the whole path by descriptor (root's, writable by
// no one else) before any command runs (WelbrinInstaller.cpp), so no other
// user can create, replace or link it afterwards.
std::string CarriedBin()
{
    return OBFUSCATED("/tmp/WelbrinBin/bin");
}

// The system's own directories, searched after the inherited path.
std::string SystemDirectories()
{
    return OBFUSCATED(":/usr/sbin:/sbin");
}

}  // namespace

namespace WelbrinShell {

std::string SearchPathPrefix()
{
    return OBFUSCATED("export PATH=") + CarriedBin() + OBFUSCATED(":$PATH") + SystemDirectories() + "; ";
}

std::string SearchPath()
{
    const char* path = std::getenv("PATH");
    return CarriedBin() + ":" + (path != nullptr ? path : "/usr/bin:/bin") + SystemDirectories();
}

std::string PerfSelectionPrefix()
{
    return "perf_exec=perf_static_$(arch);if perf -h &>/dev/null; then perf_" + OBFUSCATED("exec=perf; fi");
}

std::string WithoutPerfPrefix(const std::string& cmd)
{
    const std::string lead = PerfSelectionPrefix() + " ; ";
    if (cmd.compare(0, lead.size(), lead) == 0) {
        return cmd.substr(lead.size());
    }
    return cmd;
}

std::vector<std::string> BashWords(const std::string& cmd)
{
    return {OBFUSCATED("/bin/bash"), "-c", cmd};
}

std::vector<std::string> CommandEnvironment()
{
    const std::string numeric = OBFUSCATED("LC_NUMERIC=");
    std::vector<std::string> environment;
    for (auto& word : LinuxOperate::CallerEnvironment()) {
        if (word.compare(0, numeric.size(), numeric) != 0) {
            environment.push_back(std::move(word));
        }
    }
    environment.push_back(numeric + "C");
    return environment;
}

}  // namespace WelbrinShell
