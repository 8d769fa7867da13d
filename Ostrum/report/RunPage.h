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

#endif
