#ifndef WELBRIN_INPUT_CHECK_H
#define WELBRIN_INPUT_CHECK_H

// Checks of the texts an administrator hands to Welbrin. Welbrin runs as root
// and pastes the CPU list and the keyword into shell commands, so both must be
// plain data before they get there.

#include <string>

#include "ShellQuote.h"

namespace InputCheck {

// Reads a whole word of decimal digits as a number from `low` to `high`.
// Anything else is refused: a sign, blanks, a fraction or exponent ("1.5",
// "1e3"), trailing text ("10abc"), a number out of range. A word taken in
// part would measure something the administrator did not name (pid 12 for
// "12abc").
bool WholeNumber(const std::string& text, long long low, long long high, int& value);

// A CPU list such as "0-3,8,10-11": comma-separated CPU numbers or ascending
// ranges, every CPU below `coreCount` (a `coreCount` of 0 or less checks the
// syntax only). On refusal `reason` says what was wrong.
bool IsCpuList(const std::string& text, int coreCount, std::string& reason);

// An output-directory keyword: empty, or only letters, digits, '.', '_', '-'.
bool IsKeyword(const std::string& text);

// `text` as one single-quoted shell word, whatever it holds.
using ::ShellQuote;

}  // namespace InputCheck

#endif
