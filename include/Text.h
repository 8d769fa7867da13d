#ifndef QUENDAR_TEXT_H
#define QUENDAR_TEXT_H

// Text helpers: splitting command output, keyword tests over multi-line text,
// building command lines, laying out report columns. Plain functions without
// state; the String class keeps its historical names as calls into these.

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Text {

// Pieces of `text` read as lines ended by `separator`: consecutive separators
// give empty pieces, a separator at the very end gives no extra piece, an
// empty text gives none. A space separator drops empty pieces, so runs of
// spaces act as one.
std::vector<std::string> Split(const std::string& text, char separator);
// Multi-level split: by separators[0], each piece again by separators[1],
// ...; only the pieces of the last level, in order. No separator: nothing.
std::vector<std::string> SplitLevels(const std::string& text, const std::vector<char>& separators);
// One of `pieces`: number >= 1 counts from the start, < 0 from the end; 0 or
// a number outside the pieces gives an empty string.
std::string PieceAt(const std::vector<std::string>& pieces, int number);
// A command line to words: a single or double quote opens or closes a quoted
// part (either one closes), a space outside quotes ends a word, an empty
// quoted part gives no word.
std::vector<std::string> CommandWords(const std::string& commandLine);

bool Contains(const std::string& text, const std::string& part);
// `text` contains every one of `parts` (none: true).
bool ContainsAll(const std::string& text, const std::vector<std::string>& parts);
bool HasElement(const std::vector<std::string>& items, const std::string& item);
bool StartsWith(const std::string& text, const std::string& start);
// The keyword searches' way of saying "nothing excluded": exactly one string,
// and it is empty.
bool ExcludesNothing(const std::vector<std::string>& exclude);
// The lines of `text` that contain every string of `include` and, unless
// `exclude` excludes nothing, not every string of `exclude` (an empty
// `exclude` lets no line through).
std::vector<std::string> MatchingLines(const std::string& text, const std::vector<std::string>& include,
                                       const std::vector<std::string>& exclude);

// printf-style; results longer than kFormatLimit characters are cut.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatArgs(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));
constexpr size_t kFormatLimit = 65535;
// Without the spaces (only ' ') at both ends; a text of nothing but spaces
// is kept as it is.
std::string TrimSpaces(const std::string& text);
// Without any of the characters of `blanks` at both ends; a text of nothing
// but those gives an empty text.
std::string Trim(const std::string& text, const std::string& blanks);
// Replaces the first occurrence `times` times (0: until none is left),
// searching from the start each time; a replacement that holds the text it
// replaces is searched past, so the call always ends.
std::string Replace(std::string text, const std::string& oldPart, const std::string& newPart, int times);
// Each string preceded by one space.
std::string SpaceEach(const std::vector<std::string>& items);
// Joined with single spaces, without the spaces at both ends.
std::string JoinWords(const std::vector<std::string>& words);
// `parts` with `separator` before each one that follows text already
// joined: empty parts at the start add nothing, not even a separator, so a
// list never starts with one; an empty part later keeps its separators.
std::string Join(const std::vector<std::string>& parts, const std::string& separator);
// A command line for display: arguments joined by spaces, one that holds a
// space written in single quotes (preceded by a space).
std::string ShownCommandLine(int argc, char** argv);

enum class Align { Left, Right, Center };
// The alignment a report layout names ("left", "right", "center").
std::optional<Align> AlignNamed(const std::string& name);
// `text` padded to `width` with `fill`; a longer text is never cut. Center
// puts half the shortfall (rounded toward zero) before the text.
std::string Pad(const std::string& text, int width, Align align, char fill = ' ');
// The same padded text appended to `out`: a report laid out cell by cell
// into one buffer.
void AppendPadded(std::string& out, std::string_view text, int width, Align align, char fill = ' ');
// Two texts of `separator`-ended rows side by side, each row ended by the
// separator; a side that has run out of rows shows one space.
std::string SideBySide(const std::string& left, const std::string& right, int leftWidth, int rightWidth,
                       char separator, const std::string& between);

}  // namespace Text

#endif
