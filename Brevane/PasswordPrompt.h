#ifndef BREVANE_PASSWORDPROMPT_H
#define BREVANE_PASSWORDPROMPT_H

#include <cstddef>
#include <string>

// -P -: the BMC password comes from standard input. From a pipe or a file
// it is the first line. At a terminal the user is asked for it, and what
// they type is not shown: the terminal's echo is off while it is read, and
// it is put back on every way out, a signal that ends the program included
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT; a stop with ^Z waits until the password
// is read, so the shell never gets back a terminal that does not echo).

// The password of `user` at `host` (named in the prompt); false with
// `error` set when none came or it is longer than `longest` bytes.
bool ReadBmcPassword(const std::string& user, const std::string& host, size_t longest, std::string& password,
                     std::string& error);

// Writes `prompt` to `promptTo` and reads one line from the terminal
// `terminal` with its echo off; the line end is not part of it. False when
// the terminal's settings cannot be read or changed, when the input ends
// before any character, when a signal interrupts the reading, or when the
// line is longer than `longest` bytes.
bool ReadHiddenLine(int terminal, int promptTo, const std::string& prompt, size_t longest, std::string& line);

#endif
