#ifndef OSTRUM_JSON_TEXT_H
#define OSTRUM_JSON_TEXT_H

// Pieces of JSON appended straight to a text, to the very bytes the JSON
// library gives them (the data files are otherwise written through it,
// compact, with text that is not UTF-8 written as U+FFFD). A period of a
// large machine is mostly numbers and names: a tree of values built only
// to be dumped costs more than the writing itself.

#include <cstdint>
#include <string>

namespace JsonText {

// A string literal, quotes included.
void AppendString(std::string& text, const std::string& value);
// In `out`, `value` as it reads back from the string AppendString writes:
// text that is not UTF-8 with U+FFFD in its place.
void AssignReadBack(std::string& out, const std::string& value);
// `"key":`; keys are the writer's own plain names.
void AppendKey(std::string& text, const char* key);
void AppendInteger(std::string& text, int64_t value);
void AppendUnsigned(std::string& text, uint64_t value);
// The shortest digits that read back as the same double; null for a value
// that is not finite.
void AppendDouble(std::string& text, double value);

}  // namespace JsonText

#endif
