#ifndef PELLORA_CHILDPROCESS_H
#define PELLORA_CHILDPROCESS_H

// Runs one program without a shell: exact argument vector, given
// environment, text fed on its standard input, both outputs captured.
// Secrets travel on standard input, never on the argument vector, which
// every user of the machine can read in /proc.

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// Bounds on what a child may cost us: the program talks to a server we do
// not control, whose answer could be endless or never come.
struct ChildLimits {
    // Standard output beyond this many bytes ends the child; 0: no bound.
    size_t maxOut = 0;
    // Standard error is kept up to this many bytes; the rest is read and
    // dropped.
    size_t maxErr = 64 * 1024;
    // The child is ended when this moment passes; none when unset.
    bool hasDeadline = false;
    std::chrono::steady_clock::time_point deadline;
};

struct ChildResult {
    int status = -1;       // exit code; -1 when it could not run or was killed
    std::string out;
    std::string err;
    std::string failure;   // why it could not be run, when status is -1
    bool outTooLarge = false;    // ended because its output passed maxOut
    bool deadlinePassed = false; // ended because the deadline passed
};

ChildResult RunChild(const std::string& path, const std::vector<std::string>& argv,
                     const std::vector<std::string>& env, const std::string& input,
                     const ChildLimits& limits = ChildLimits());

#endif
