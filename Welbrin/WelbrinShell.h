#ifndef WELBRIN_SHELL_H
#define WELBRIN_SHELL_H

// The shell texts every collection command is built with.

#include <string>
#include <vector>

namespace WelbrinShell {

// Put in front of every collection command: the carried tools come first in
// the search path, the system's own programs after them.
std::string SearchPathPrefix();

// The search path SearchPathPrefix sets, for a program started without a
// shell.
std::string SearchPath();

// Sets ${perf_exec}: the machine's own perf when it runs here (it matches the
// running kernel best), else the carried static perf.
std::string PerfSelectionPrefix();

// `cmd` without a leading perf selection prefix and its " ; ", as result
// files show it.
std::string WithoutPerfPrefix(const std::string& cmd);

// The commands use bash syntax (&>, &>>, echo -e, $(...)), so each is run
// by bash itself, started directly (no other shell in between): its words.
std::vector<std::string> BashWords(const std::string& cmd);

// The environment the commands run with: Welbrin's own, with numbers
// printed with a decimal point whatever the user's locale, so that the
// result files read the same everywhere.
std::vector<std::string> CommandEnvironment();

}  // namespace WelbrinShell

#endif
