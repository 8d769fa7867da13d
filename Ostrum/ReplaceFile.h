#ifndef OSTRUM_REPLACE_FILE_H
#define OSTRUM_REPLACE_FILE_H

// Replaces a file of a run's results directory so that a reader (or a run
// stopped at any point) finds either the previous file or the whole new one,
// never a part: the content goes to a new temporary file in the same
// directory, created exclusively and never through a symbolic link, is
// written and checked, synced, and renamed over the old name.
//
// The directory must be a real directory owned by the user Ostrum runs as.

#include <string>

// False with "<path>: <reason>" in error; nothing is left behind then.
bool ReplaceFile(const std::string& dir, const std::string& name, const std::string& content, std::string& error);

#endif
