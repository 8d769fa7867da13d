#ifndef FLEET_FLEET_TABLE_H
#define FLEET_FLEET_TABLE_H

// fleet.csv: one row per host (RFC 4180, CRLF, every cell quoted and
// guarded against spreadsheet formulas):
//   host, problems, decision, state, figure_before, figure_after,
//   change_percent, decision_detail, drift (the number of attributes that
//   differ from the baseline; empty without a baseline or an export),
//   drift_attributes ("Name: baseline -> value; ..."), outliers (the
//   columns marked, "; " between), then "step NAME" per step of the run
//   (its status, ": " and its detail), then one column per key figure and
//   phase ("IPC", "after IPC"...). A figure the run does not hold is an
//   empty cell, never 0.

#include <string>

#include "FleetResults.h"

std::string FleetCsvText(const Fleet& fleet);

#endif
