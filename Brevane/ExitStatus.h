#ifndef BREVANE_EXITSTATUS_H
#define BREVANE_EXITSTATUS_H

// Every status Brevane ends with, so scripts can tell a typo from a BMC
// that would not let us in from a setting the BIOS refused. A run ended by
// a signal ends by that signal (128 + its number in a shell).
namespace ExitStatus {
// Done: the action completed (also -h, -v, nothing to change, and a dry
// run that would change nothing).
constexpr int kDone = 0;
// Refused before any action: the command line, the processor, a scenario
// or settings file (missing, unknown, or writable by other users), the
// report directory, the carried tool missing after unpacking.
constexpr int kRefused = 1;
// The BIOS attributes (or, with --pending, the pending settings) could not
// be read: BMC unreachable, login refused, an HTTP error or an answer that
// is not JSON, no in-band BIOS interface.
constexpr int kNoListing = 2;
// A requested setting was not made: the BIOS or the BMC refused it, the
// attribute does not exist (-A), or the settings could not be handed over.
constexpr int kNotApplied = 3;
// A hardware report or the export could not be made or saved (-c,
// --export).
constexpr int kNoReport = 4;
// The tool run with -D ended with a failure (its own output says why).
constexpr int kToolFailed = 5;
// --dry-run: the request would change settings (0 when it would change
// nothing); nothing was applied.
constexpr int kWouldChange = 6;
// --reboot: the settings were applied, but the restart could not be
// requested; they take effect at the next restart.
constexpr int kNoRestart = 7;
}  // namespace ExitStatus

#endif
