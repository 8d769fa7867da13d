#ifndef QUENDAR_WORKINGDIRECTORY_H
#define QUENDAR_WORKINGDIRECTORY_H

#include <string>

// The current directory as the shell's pwd names it: the PWD of the
// environment when that is an absolute path to this very directory (so a
// directory reached through a link keeps the name the user sees), else its
// physical path. Empty when the directory no longer exists.
std::string WorkingDirectory();

#endif
