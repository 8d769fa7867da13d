#ifndef BREVANE_EXITSTATUS_H
#define BREVANE_EXITSTATUS_H

// Every status Brevane ends with, so scripts can tell a typo from a BMC
// that would not let us in from a setting the BIOS refused. A run ended by
// a signal ends by that signal (128 + its number in a shell).
namespace ExitStatus {
// Done: the action completed (also -h, -v, nothing to change, and a dry
// run that would change nothing).
constexpr int kDone = 0;
// Refused before any action: the command line, the processor, a scenario,
// settings, CA or pins file (missing, unknown, or writable by other users), the
// report directory, the textfile directory (see PrometheusTextfile.h), the carried tool missing after unpacking, a requested
// value outside the values the BIOS or the BMC publishes for its attribute
// (nothing is sent).
constexpr int kRefused = 1;
// The BIOS attributes (or, with --pending, the pending settings; with
// --textfile-dir, those or the BIOS version) could not be read: BMC unreachable, login refused, an HTTP error or an answer that
// is not JSON, no in-band BIOS interface.
constexpr int kNoListing = 2;
// The settings could not be handed over: the settings file could not be
// written, or the tool could not take them at all (the BMC unreachable at
// that moment, say); the tool's own words follow.
constexpr int kNotApplied = 3;
// A hardware report, the export or the metrics file could not be made or
// saved (-c, --export, --textfile-dir); a metrics file written before stays.
constexpr int kNoReport = 4;
// The tool run with -D ended with a failure (its own output says why).
constexpr int kToolFailed = 5;
// --dry-run: the request would change settings (0 when it would change
// nothing); nothing was applied.
constexpr int kWouldChange = 6;
// --reboot: the settings were applied, but the restart could not be
// requested; they take effect at the next restart.
constexpr int kNoRestart = 7;
// None of the settings the request needed to change was applied: each one
// is missing from the BIOS or was refused (the closing line names them).
constexpr int kNoneApplied = 8;
// Some of the settings the request needed to change were applied, others
// not (the closing line counts both and names the others).
constexpr int kPartlyApplied = 9;
// --dry-run: some requested settings cannot be applied (the BIOS lacks
// them); nothing was applied.
constexpr int kCannotApplyAll = 10;
// The BMC passed one of the carried tool's bounds and the run stopped
// asking it: an answer larger than the tool takes, one sent too slowly, or
// the run's deadline (--bmc-deadline) passed. The ERROR line says which;
// settings whose apply was cut may or may not have reached the BMC.
constexpr int kBmcLimit = 11;
// Settings the request does not ask for already wait for the next restart
// (through a BMC: staged in its settings object; in-band: the kernel says
// only that some do), so the apply, or the --reboot, would put them into
// force too: refused before anything is written, the line names them.
// --with-staged applies on top of them, --discard-staged sets them back
// first.
constexpr int kStagedNotAsked = 12;
}  // namespace ExitStatus

#endif
