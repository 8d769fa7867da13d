#ifndef PELLORA_COMMANDLINE_H
#define PELLORA_COMMANDLINE_H

// pellora's command line: connection options anywhere, one sub-command and
// its options. The first word is the program's name and is not looked at
// (Brevane passes a fixed word there).

#include <string>
#include <vector>

#include "BmcLimits.h"

struct CommandLine {
    std::string command;
    std::string host;
    std::string user;
    std::string password;
    // --password-fd: the password is read from this inherited descriptor
    // (0 for standard input) instead of standing on the command line.
    int passwordFd = -1;
    std::string attribute;  // -A
    std::string file;       // -f, or the word after setbios
    bool help = false;
    // --deadline: seconds the whole run may spend on the BMC.
    int deadlineSeconds = BmcLimits::kDefaultDeadlineSeconds;
    // --bmc-ca / --bmc-pin: the trust in the BMC's certificate chosen for
    // this run (a CA bundle, or the one public key); either replaces what
    // the tree and the environment configure.
    std::string caFile;
    std::string pinnedKey;

    bool Remote() const { return !host.empty(); }

    // Parses argv; on a usage error returns false with `error` set.
    static bool Parse(const std::vector<std::string>& args, CommandLine& out, std::string& error);
    // Sub-commands pellora knows.
    static bool IsReport(const std::string& command);
    static const std::vector<std::string>& Reports();
    static std::string Usage();
};

#endif
