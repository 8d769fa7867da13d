#ifndef WELBRIN_RECORD_JSON_H
#define WELBRIN_RECORD_JSON_H

// The run record's JSON text as people read it and diff it from run to run:
// the top-level members one per line, each item of a top-level array on a
// line of its own, everything below that on the item's line.

#include <string>

#include <nlohmann/json.hpp>

#include "JsonLimits.h"

// `document` is an object; members keep the order they were added in.
// Bytes that are not UTF-8 (a process name, a command line) are written as
// U+FFFD rather than refused: a record must be written whatever it holds.
std::string RecordJsonText(const nlohmann::ordered_json& document);

// `text` parsed, its bytes that are not UTF-8 read as U+FFFD (an older
// Welbrin wrote names byte for byte), within the depth and memory limits of
// every document from another machine (JsonLimits.h): Read, or the outcome
// and the reason.
JsonReadOutcome RecordJsonParse(const std::string& text, nlohmann::json& document, std::string& reason);

#endif
