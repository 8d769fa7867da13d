#ifndef OSTRUM_REPORT_RUN_PAGE_H
#define OSTRUM_REPORT_RUN_PAGE_H

// perf_info.html: the page of one run of Ostrum, for people, made from the
// run's document alone (perf_info.json as written, or as ostrum-report reads
// it back with the periods so far), so Ostrum at the end of a run and
// ostrum-report RUN afterwards write the same page. One self-contained page:
// inline style and SVG, no script, nothing loaded from elsewhere, every text
// from the machine, a process or the BIOS escaped.
//
// From the top: the run's parameters, the BIOS line when changes were
// pending, the machine's context; the multiplexing note; every figure's
// mean, minimum, maximum and last value; the top-down tree; the dies side
// by side; the figures over time; the lines flagged; Ostrum's own cost when
// the document records it; the events and their running shares.

#include <string>

#include <nlohmann/json.hpp>

std::string RunPageText(const nlohmann::ordered_json& document);

// A period record as the page needs it, for a program that keeps the
// periods of a long run in memory: the per-CPU counter arrays of its events
// (most of a record) reduced to each event's lowest running share on a CPU
// (per_cpu_lowest_share, null when no CPU counted). The page of a document
// whose periods are so reduced is the page of the document itself.
nlohmann::ordered_json PagePeriod(const nlohmann::ordered_json& period);

#endif
