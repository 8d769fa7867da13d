#ifndef FLEET_CSV_TEXT_H
#define FLEET_CSV_TEXT_H

// CSV as RFC 4180 has it: the playbooks' step and decision files read back,
// and the fleet's table written for spreadsheets. A cell written here is
// always quoted, and one that a spreadsheet would take for a formula (it
// starts with = + - @, a tab or a carriage return) gets a leading ' so that
// a host's text is shown, never evaluated.

#include <string>
#include <vector>

using CsvRow = std::vector<std::string>;

// The rows of `text` (quoted fields may hold commas, quotes doubled and
// line breaks; CRLF or LF line ends); false with the reason when a quoted
// field is never closed or a quote stands inside an unquoted field.
bool ParseCsv(const std::string& text, std::vector<CsvRow>& rows, std::string& reason);

// One cell, quoted and guarded against formulas.
std::string CsvCell(const std::string& text);

// A row of cells ending with CRLF.
std::string CsvLine(const CsvRow& cells);

#endif
