#ifndef PELLORA_PASSWORDFD_H
#define PELLORA_PASSWORDFD_H

// The BMC password handed over on an inherited descriptor (how Brevane
// passes it), so that it never stands in an argument vector, which every
// user of the machine can read in /proc/<pid>/cmdline.

#include <string>

// Reads the password from `fd` up to its end (one trailing line end is
// dropped) and closes it. False with `error` when it cannot be read, is
// empty or is longer than any BMC password.
bool ReadPasswordFd(int fd, std::string& password, std::string& error);

#endif
