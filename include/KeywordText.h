#ifndef QUENDAR_KEYWORDTEXT_H
#define QUENDAR_KEYWORDTEXT_H

// The keyword a user gives to name a results directory (-k of Ostrum and
// Welbrin). The tools run as root and put it into path names (and Welbrin
// into shell commands), so it must be plain: empty, or only ASCII letters,
// digits, '.', '_' and '-'. Each tool adds its own limits and words.

#include <string>

bool IsKeywordText(const std::string& text);

#endif
