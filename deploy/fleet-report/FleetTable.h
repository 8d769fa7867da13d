#ifndef FLEET_FLEET_TABLE_H
#define FLEET_FLEET_TABLE_H

// fleet.csv: one row per host (RFC 4180, CRLF, every cell quoted and
// guarded against spreadsheet formulas):
//   host, problems, decision, state, figure_before, figure_after,
//   change_percent, ci_low, ci_high, samples_before, samples_after,
//   reads_as, reason (the decision's reading and why), decision_detail,
//   drift (the number of attributes that differ from the baseline at the
//   run's end; empty without a baseline or an export of the end),
//   drift_attributes ("Name: baseline -> value; ..."), drift_at_start and
//   drift_attributes_at_start (the same at the run's start),
//   changed_attributes (what the change put in force beside what it asked
//   for: "Name: before -> after (kind); ..."), outliers (the columns marked,
//   "; " between), then "step NAME" per step of the run (its status, ": "
//   and its detail), then one column per key figure and phase ("IPC",
//   "after IPC"...), the mean over the phase's runs. A figure the run does
//   not hold is an empty cell, never 0.

#include <string>

#include "FleetResults.h"

std::string FleetCsvText(const Fleet& fleet);

#endif
