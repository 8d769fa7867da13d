/*
 * String helpers for splitting, joining, trimming, replacing, padding and formatting. Splitting
 * works with one separator or with nested ones. Pieces are picked by 1-based or negative index.
 * Command lines are broken into quoted words, and lines are filtered by the substrings they
 * contain. Split treats a space separator specially: the empty pieces between repeated spaces are
 * dropped, while other separators keep them. Rows applies the same rule to string_views, so
 * SideBySide can lay out two multi-line texts without copying their rows.
 */
#include "Text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace Text {

// getline yields no piece after a trailing separator, so "a,b," gives two pieces and "a,,b" gives
// three with an empty middle. With a space separator, "  a  b " gives just "a" and "b".
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::istringstream stream(text);
    std::string piece;
    while (std::getline(stream, piece, separator)) {
        if (separator == ' ' && piece.empty()) {
            continue;
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Splits by the first separator, then each piece by the rest in turn, flattening the result. For
// example, "a=1;b=2" with ';' then '=' gives a, 1, b, 2. An empty separator list gives no pieces.
std::vector<std::string> SplitLevels(const std::string& text, const std::vector<char>& separators)
{
    if (separators.empty()) {
        return {};
    }
    std::vector<std::string> pieces = Split(text, separators.front());
    if (separators.size() == 1) {
        return pieces;
    }
    const std::vector<char> rest(separators.begin() + 1, separators.end());
    std::vector<std::string> last;
    for (const std::string& piece : pieces) {
        const std::vector<std::string> inner = SplitLevels(piece, rest);
        last.insert(last.end(), inner.begin(), inner.end());
    }
    return last;
}

// Numbers count from 1 at the front, and negative numbers count from the back. For {"x","y","z"},
// -1 gives "z" through index 3 - 1 = 2. Zero or an out-of-range number gives an empty string.
std::string PieceAt(const std::vector<std::string>& pieces, int number)
{
    const long count = static_cast<long>(pieces.size());
    if (number >= 1 && number <= count) {
        return pieces[static_cast<size_t>(number - 1)];
    }
    if (number < 0 && -static_cast<long>(number) <= count) {
        return pieces[static_cast<size_t>(count + number)];
    }
    return std::string();
}

// Both quote characters flip the same flag, so a single quote also closes a double-quoted span.
// Quote characters are dropped. Closing a quote ends the current word even without a following
// space, and an empty quoted pair adds no word.
std::vector<std::string> CommandWords(const std::string& commandLine)
{
    std::vector<std::string> words;
    std::string pending;
    bool inQuote = false;
    for (char c : commandLine) {
        if (c == '"' || c == '\'') {
            inQuote = !inQuote;
            if (!inQuote && !pending.empty()) {
                words.push_back(pending);
                pending.clear();
            }
        } else if (c == ' ' && !inQuote) {
            if (!pending.empty()) {
                words.push_back(pending);
                pending.clear();
            }
        } else {
            pending += c;
        }
    }
    if (!pending.empty()) {
        words.push_back(pending);
    }
    return words;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// An empty parts list matches any text.
bool ContainsAll(const std::string& text, const std::vector<std::string>& parts)
{
    for (const std::string& part : parts) {
        if (!Contains(text, part)) {
            return false;
        }
    }
    return true;
}

bool HasElement(const std::vector<std::string>& items, const std::string& item)
{
    for (const std::string& candidate : items) {
        if (candidate == item) {
            return true;
        }
    }
    return false;
}

// A start longer than the text never matches.
bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// A list holding one empty string stands for "exclude nothing". This matters because an empty part
// is found in every line, so ContainsAll would otherwise drop every line.
bool ExcludesNothing(const std::vector<std::string>& exclude)
{
    return exclude.size() == 1 && exclude.front().empty();
}

// A line is kept when it holds every include part. It is dropped only when it also holds every
// exclude part together.
std::vector<std::string> MatchingLines(const std::string& text, const std::vector<std::string>& include,
                                       const std::vector<std::string>& exclude)
{
    const bool nothingExcluded = ExcludesNothing(exclude);
    std::vector<std::string> matches;
    for (const std::string& line : Split(text, '\n')) {
        if (ContainsAll(line, include) && (nothingExcluded || !ContainsAll(line, exclude))) {
            matches.push_back(line);
        }
    }
    return matches;
}

// The first vsnprintf uses up args, so the copy is taken beforehand for the second pass. Output is
// capped at kFormatLimit characters; for a longer text, the second pass truncates into length + 1
// bytes, the last byte being the terminator. An encoding error gives an empty string.
std::string FormatArgs(const char* fmt, va_list args)
{
    // Most texts are short: formatted on the stack first, and again into a
    // buffer of their size only when they do not fit (never a buffer of the
    // limit for every call).
    char small[256];
    va_list again;
    va_copy(again, args);
    const int written = std::vsnprintf(small, sizeof(small), fmt, args);
    if (written < 0) {
        va_end(again);
        return std::string();
    }
    const size_t length = std::min(static_cast<size_t>(written), kFormatLimit);
    if (static_cast<size_t>(written) < sizeof(small)) {
        va_end(again);
        return std::string(small, length);
    }
    std::string buffer(length + 1, '\0');
    std::vsnprintf(&buffer[0], buffer.size(), fmt, again);
    va_end(again);
    buffer.resize(length);
    return buffer;
}

std::string Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string text = FormatArgs(fmt, args);
    va_end(args);
    return text;
}

// Trims only ' '. An all-space text comes back unchanged, whereas Trim returns an empty string for
// it.
std::string TrimSpaces(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return text;
    }
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string Trim(const std::string& text, const std::string& blanks)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::string();
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A times value of 0 replaces every match. Without searchOn, each search restarts at the
// beginning, so removals that form new matches are caught too: replacing "ab" with "" turns "aabb"
// into "ab" and then into "". With searchOn, Replace("a", "a", "aa", 2) gives "aa" and stops
// there.
std::string Replace(std::string text, const std::string& oldPart, const std::string& newPart, int times)
{
    if (oldPart.empty()) {
        return text;
    }
    // A replacement that holds the text it replaces would be found again
    // forever; then the search goes on after the inserted text.
    const bool searchOn = Contains(newPart, oldPart);
    int done = 0;
    size_t from = 0;
    while (times == 0 || done < times) {
        const size_t pos = text.find(oldPart, searchOn ? from : 0);
        if (pos == std::string::npos) {
            break;
        }
        text.replace(pos, oldPart.size(), newPart);
        from = pos + newPart.size();
        ++done;
    }
    return text;
}

// Every item gets a leading space, the first one included, so {"a","b"} gives " a b".
std::string SpaceEach(const std::vector<std::string>& items)
{
    std::string result;
    for (const std::string& item : items) {
        result += " " + item;
    }
    return result;
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string result;
    for (size_t i = 0; i < words.size(); ++i) {
        result += (i == 0 ? "" : " ") + words[i];
    }
    return TrimSpaces(result);
}

// The separator is added only after non-empty text, so {"", "a"} joined with "," gives "a".
std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string joined;
    for (const std::string& part : parts) {
        joined += (joined.empty() ? "" : separator) + part;
    }
    return joined;
}

// An argument containing a space is single-quoted and gets a leading space even at index 0. The
// loop stops at the first null argv entry.
std::string ShownCommandLine(int argc, char** argv)
{
    std::string result;
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) {
        const std::string arg = argv[i];
        if (Contains(arg, " ")) {
            result += " '" + arg + "'";
        } else {
            result += (i == 0 ? "" : " ") + arg;
        }
    }
    return result;
}

std::optional<Align> AlignNamed(const std::string& name)
{
    if (name == "left") {
        return Align::Left;
    }
    if (name == "right") {
        return Align::Right;
    }
    if (name == "center") {
        return Align::Center;
    }
    return std::nullopt;
}

// The shortfall is zero when width is not positive or the text already fills it. Centring puts the
// odd extra fill on the right: "ab" in width 5 gets 1 fill before and 2 after.
void AppendPadded(std::string& out, std::string_view text, int width, Align align, char fill)
{
    const size_t size = text.size();
    const size_t shortfall = width > 0 && static_cast<size_t>(width) > size ? static_cast<size_t>(width) - size : 0;
    const size_t before = align == Align::Right ? shortfall : align == Align::Center ? shortfall / 2 : 0;
    out.append(before, fill);
    out.append(text);
    out.append(shortfall - before, fill);
}

std::string Pad(const std::string& text, int width, Align align, char fill)
{
    std::string out;
    out.reserve(width > 0 && static_cast<size_t>(width) > text.size() ? static_cast<size_t>(width) : text.size());
    AppendPadded(out, text, width, align, fill);
    return out;
}

namespace {

// The rows of `text` as Split gives them, as views into it.
std::vector<std::string_view> Rows(std::string_view text, char separator)
{
    std::vector<std::string_view> rows;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (separator != ' ' || end > start) {
            rows.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return rows;
}

}  // namespace

// When one side runs out of rows, a single space padded to its width stands in for the missing
// row. Every output row, the last one included, ends with the separator. The reservation counts
// both texts plus padding, the between text and the separator for each row.
std::string SideBySide(const std::string& left, const std::string& right, int leftWidth, int rightWidth,
                       char separator, const std::string& between)
{
    // Every period lays its reports out this way: the rows are read in place
    // and the result made in one buffer.
    const std::vector<std::string_view> leftRows = Rows(left, separator);
    const std::vector<std::string_view> rightRows = Rows(right, separator);
    const size_t rows = leftRows.size() > rightRows.size() ? leftRows.size() : rightRows.size();
    std::string result;
    result.reserve(left.size() + right.size() +
                   rows * (static_cast<size_t>(std::max(leftWidth, 0) + std::max(rightWidth, 0)) + between.size() + 1));
    for (size_t i = 0; i < rows; ++i) {
        AppendPadded(result, i < leftRows.size() ? leftRows[i] : std::string_view(" "), leftWidth, Align::Left);
        result += between;
        AppendPadded(result, i < rightRows.size() ? rightRows[i] : std::string_view(" "), rightWidth, Align::Left);
        result += separator;
    }
    return result;
}

}  // namespace Text
