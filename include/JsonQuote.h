#ifndef QUENDAR_JSON_QUOTE_H
#define QUENDAR_JSON_QUOTE_H

#include <string>

// `text` as a JSON string literal, quotes included: the quote, the backslash
// and the control characters escaped (\b \f \n \r \t by name, the others as
// \u00xx), every other byte as it is, so UTF-8 names and values reach the
// reader unchanged. Brevane's settings file and the BMC tool's requests are
// written through it, so both sides quote alike.
std::string JsonQuoted(const std::string& text);

// The same literal appended to `out`, for texts written piece by piece.
void AppendJsonQuoted(std::string& out, const std::string& text);

#endif
