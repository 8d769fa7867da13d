#ifndef OSTRUM_COMMAND_LINE_H
#define OSTRUM_COMMAND_LINE_H

// Ostrum's command line: the option values, the maps built from them, the
// help and version texts and the exit statuses of the command line itself.

#include <ostream>
#include <string>
#include <vector>

#include "LinuxOperate.h"
#include "OstrumTypes.h"

struct CommandLineOptions {
    std::string cpu = "-1";
    std::string mode = "all";
    std::string state = "all";
    std::string command;  // the words of -e, each followed by a blank (for messages)
    std::vector<std::string> commandWords;  // the words of -e, exactly as given
    std::string outKeywords;
    std::string threadKeywords;
    // The directory the run's own directory is made in (-d); empty for
    // perf_results in the current directory.
    std::string dest;
    int interval = 5;
    int pid = -1;
    int times = 10;  // 0: until stopped (only with a textfile directory)
    // Where each period's metrics file goes (--textfile-dir); empty for none.
    std::string textfileDir;
    // Each figure's events counted together (--grouped).
    bool grouped = false;

    ModeMap modes;
    PrivilegeMap privileges;
    ParamMap params;
};

struct OstrumModel;

// What a command line asks for, before any value is judged: help when the
// parser meets -h before -e or a word it cannot read, or when the command
// line holds only non-option words; the version when it meets -v first;
// otherwise a run. Help and version are answered on any machine.
enum class CommandLineRequest { Run, Help, Version };
CommandLineRequest RequestOf(int argc, char** argv);

// Parses argv (getopt_long). Returns -1 when the run goes on (options filled
// in, maps built), otherwise the exit status the program ends with: 0 after
// help or version, 1 for an unrecognised option, a missing argument or a
// refused value (one line on err saying what was wrong and what is accepted).
// Help and version go to out. g_loglevel receives the -l text.
int ParseCommandLine(int argc, char** argv, LinuxOperate& lop, CommandLineOptions& options, std::ostream& out,
                     std::ostream& err);

void HelpInfo(const std::string& argv0, LinuxOperate& lop, std::ostream& out);

// Builds the three maps from the option values; "all" stands for the modes
// the model has a report for.
void BuildMaps(CommandLineOptions& options, const OstrumModel& model);

#endif
