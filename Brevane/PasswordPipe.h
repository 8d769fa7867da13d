#ifndef BREVANE_PASSWORDPIPE_H
#define BREVANE_PASSWORDPIPE_H

#include <string>

// The BMC password reaches the carried tool on an inherited descriptor
// (the tool's --password-fd), never in an argument vector: every user of
// the machine can read a process's command line in /proc. The descriptor
// is the read end of a pipe that already holds the whole password and
// whose write end is closed, so the tool reads it to its end; it is not
// closed on exec and is always above 2, so the child's standard streams
// cannot take its place.

// The read end, or -1 with `error` set.
int PasswordPipe(const std::string& password, std::string& error);

#endif
