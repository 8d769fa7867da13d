#ifndef QUENDAR_PROMETHEUS_TEXTFILE_H
#define QUENDAR_PROMETHEUS_TEXTFILE_H

// A tool's metrics file in node_exporter's textfile directory
// (--textfile-dir=DIR): DIR/<name>.prom, replaced whole every time, so the
// collector, which may read the directory at any moment, finds the previous
// file or the new one and never a part of either.
//
// The tools run as root, and what DIR holds is published as this machine's
// truth, so DIR is trusted only when no one else can change what it holds:
//   - it exists and is a directory, named itself: a symbolic link standing
//     at its name (or ending it: "link/") is refused, not followed;
//   - it belongs to root or to the user the tool runs as;
//   - neither its group nor others can write to it, sticky or not: in a
//     sticky directory (as /tmp) another user could still put a file of our
//     name there first, which we could then not replace, and the collector
//     would publish their numbers as ours.
// Debian's node_exporter reads /var/lib/prometheus/node-exporter, root's
// and mode 0755, which passes. For a tool run as root these are the rules of
// Ostrum's results directory (-d) too.
//
// The checks are made on the opened directory, and the file is written
// there (ReplaceFileAt): a new file of an unguessable name (a dot first and
// no .prom at its end, so the collector skips it) created with
// O_EXCL|O_NOFOLLOW, written, synced and renamed over <name>.prom. On any
// failure (a full file system, say) the new file is removed and the old
// <name>.prom stays as it was.

// A tool that writes every period checks the directory once as it starts,
// then builds each period's file whole and replaces it:
//
//   std::string why;
//   if (!CheckTextfileDir(dir, why)) { ... refuse the run with `why` ... }
//   ...
//   PrometheusText metrics;
//   metrics.Declare("quendar_ostrum_bandwidth_bytes_per_second", MetricKind::Gauge, "...");
//   metrics.Add("quendar_ostrum_bandwidth_bytes_per_second",
//               {{"report", "L3"}, {"row", "read"}, {"die", "0"}, {"socket", "0"}}, bytesPerSecond);
//   if (!WriteTextfile(dir, "quendar_ostrum", metrics, why)) { ... one line; the last file stands ... }

#include <string>

#include "PrometheusText.h"

// True when DIR may serve as the textfile directory; otherwise `reason` is
// one line saying what is wrong with it and what is accepted. For a tool
// that refuses a run before it starts.
bool CheckTextfileDir(const std::string& dir, std::string& reason);

// Replaces DIR/<name>.prom with the metrics' text, after the same checks.
// `name` is the program's own ([A-Za-z0-9_][A-Za-z0-9_.-]*; anything else
// throws std::invalid_argument). False with one line in `reason` naming the
// file and why it was not written; the previous file then stands.
bool WriteTextfile(const std::string& dir, const std::string& name, const PrometheusText& metrics,
                   std::string& reason);

// The path the file is written to, as shown to people (made printable).
std::string TextfilePath(const std::string& dir, const std::string& name);

#endif
