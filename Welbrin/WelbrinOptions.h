#ifndef WELBRIN_OPTIONS_H
#define WELBRIN_OPTIONS_H

// The command line of Welbrin: what to collect, and for how long.

#include <string>

// The longest collection a run takes: a day. Longer ones are better split
// into runs whose results can be read while the next one collects.
constexpr int kWelbrinMaxSeconds = 86400;

struct WelbrinOptions {
    // HelpRefused: an unknown option or a missing argument; the help is shown
    // after `refusal` and the run ends with status 1.
    enum class Action { Run, Help, Version, Refuse, HelpRefused };

    Action action = Action::Run;
    int seconds = 5;
    int pid = -1;
    std::string cpuList;
    std::string keyword;
    bool logLevelGiven = false;
    std::string logLevel;
    // --textfile-dir (long form only): node_exporter's textfile directory,
    // where the run's figures go at its end; empty for none.
    std::string textfileDir;
    // For Refuse: the one line that says what was wrong and what is accepted.
    std::string refusal;
};

// Reads the options over `defaults` (the collection time, process id and CPU
// list a run takes when they are not given). `coreCount` bounds the CPU
// numbers of -c. Never ends the program and never throws.
WelbrinOptions ParseWelbrinOptions(int argc, char** argv, WelbrinOptions defaults, int coreCount);

// The help text for the program invoked as `prog`, and the version line, each
// with its final newline.
std::string WelbrinHelpText(const std::string& prog);
std::string WelbrinVersionText();

#endif
