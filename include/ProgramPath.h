#ifndef QUENDAR_PROGRAMPATH_H
#define QUENDAR_PROGRAMPATH_H

// Where the first word of a command line leads, found the way the shell
// finds it, without starting a program for the lookup.

#include <string>
#include <vector>

// A word with a slash is made absolute with every link resolved (its last
// part need not exist yet); a bare name is looked up along `searchPath`, the
// first regular file there that may be executed (an empty entry is the
// current directory). Empty when nothing is found: running it then fails as
// a missing program does.
std::string ResolveProgramPath(const std::string& word, const std::string& searchPath);

// The search path of an environment given as NAME=value words: its PATH, or
// the shell's own default when it has none.
std::string SearchPathOf(const std::vector<std::string>& envWords);

// The environment word a helper program run as root gets, whatever the
// caller's own PATH holds: the system's own directories only.
std::string SystemSearchPathWord();

#endif
