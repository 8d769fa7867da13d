/*
 * Gives tool parsers their shared groundwork: reading a run file under a size cap, splitting a
 * file into command blocks, and breaking text into lines, words, numbers and clock stamps. Read
 * outcomes become short reasons that the page shows. SampleTable stores named series aligned to a
 * shared list of sample labels. Each setter pads a series with NaN up to the label count, and the
 * readers skip non-finite values.
 */
#include "ReportText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "RegularFileRead.h"

namespace {
// A result file is a few megabytes at most (pidstat of a busy server over a
// long run); anything far larger is not one of ours.
constexpr off_t kMaxRunFile = 256L * 1024 * 1024;
// A newline followed by a row of '>' opens each block. A header at the very first byte of a file,
// with no newline before it, is not found.
const char kHeader[] = "\n>>>>>>>>>>";
}  // namespace

namespace ReportText {

bool ReadRunFile(const std::string& path, std::string& content, std::string& reason)
{
    // Only the too-large reason is reworded; every other reason from ReadRunFileUpTo is kept as it
    // is.
    const ReadOutcome outcome = ReadRunFileUpTo(path, kMaxRunFile, content, reason);
    if (outcome == ReadOutcome::TooLarge) {
        reason = "too large to be a result file";
    }
    return outcome == ReadOutcome::Read;
}

ReadOutcome ReadRunFileUpTo(const std::string& path, long long maxBytes, std::string& content, std::string& reason)
{
    // A negative cap becomes 0.
    RegularFileRead read = ReadRegularFile(AT_FDCWD, path, maxBytes < 0 ? 0 : static_cast<uint64_t>(maxBytes));
    content = std::move(read.text);
    switch (read.outcome) {
        case RegularFileOutcome::Read:
            return ReadOutcome::Read;
        case RegularFileOutcome::Missing:
            reason = "not written by this run";
            return ReadOutcome::Failed;
        case RegularFileOutcome::NotRegular:
            reason = "not a regular file";
            return ReadOutcome::Failed;
        case RegularFileOutcome::TooLarge:
            reason = "larger than " + std::to_string(maxBytes) + " bytes";
            return ReadOutcome::TooLarge;
        // A link and a failed read both report the system's message for the recorded cause.
        case RegularFileOutcome::Link:
        case RegularFileOutcome::Failed:
            break;
    }
    reason = std::string("cannot be read: ") + std::strerror(read.cause);
    return ReadOutcome::Failed;
}

// Text before the first header is ignored. The command is the rest of the header line. The output
// runs up to the next header's leading newline, so the block's last line loses its final newline.
std::vector<Block> SplitBlocks(const std::string& content)
{
    std::vector<Block> blocks;
    size_t at = content.find(kHeader);
    while (at != std::string::npos) {
        const size_t commandStart = at + sizeof(kHeader) - 1;
        const size_t next = content.find(kHeader, commandStart);
        const size_t end = next == std::string::npos ? content.size() : next;
        const size_t lineEnd = content.find('\n', commandStart);
        Block block;
        // A header line with no newline before the next header or the end gives a block with a
        // command and empty output.
        if (lineEnd == std::string::npos || lineEnd >= end) {
            block.command = content.substr(commandStart, end - commandStart);
        } else {
            block.command = content.substr(commandStart, lineEnd - commandStart);
            block.output = content.substr(lineEnd + 1, end - lineEnd - 1);
        }
        blocks.push_back(block);
        at = next;
    }
    return blocks;
}

bool LastBlock(const std::string& content, Block& block)
{
    // The last header starts the last block (a header's line of '>' holds
    // no newline, so no header starts inside another): only that block is
    // copied, not every run's.
    const size_t at = content.rfind(kHeader);
    if (at == std::string::npos) {
        return false;
    }
    const std::vector<Block> blocks = SplitBlocks(content.substr(at));
    if (blocks.empty()) {
        return false;
    }
    block = blocks.back();
    return true;
}

// getline yields no empty entry after a final newline, and empty text gives no lines. A trailing
// carriage return is removed so CRLF files split the same as LF files.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Splits on any whitespace, so runs of spaces and tabs count as one separator.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        words.push_back(word);
    }
    return words;
}

bool ParseNumber(std::string text, double& value)
{
    // Commas are dropped as thousands separators: "1,234" reads as 1234.
    std::string digits;
    for (const char c : text) {
        if (c != ',') {
            digits += c;
        }
    }
    // Longer than 64 characters is no number these tools print.
    if (digits.empty() || digits.size() > 64) {
        return false;
    }
    const char first = digits[0];
    if (!(first == '-' || first == '+' || first == '.' || (first >= '0' && first <= '9'))) {
        return false;  // "nan", "inf" and words are no values of these tools
    }
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(digits.c_str(), &end);
    // Trailing text, out-of-range values and non-finite results are all rejected, and `value` is
    // left untouched.
    if (end == digits.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        return false;
    }
    value = v;
    return true;
}

// Only the HH:MM:SS shape is checked, digits and colons; hour and minute ranges are not.
bool IsClock(const std::string& word)
{
    if (word.size() != 8 || word[2] != ':' || word[5] != ':') {
        return false;
    }
    for (const size_t i : {0, 1, 3, 4, 6, 7}) {
        if (word[i] < '0' || word[i] > '9') {
            return false;
        }
    }
    return true;
}

// A 12-hour stamp splits into two words, which would shift every column by one. For example,
// ["10:15:02", "AM", "all", "3.0"] becomes ["10:15:02 AM", "all", "3.0"].
void MergeClock(std::vector<std::string>& words)
{
    if (words.size() >= 2 && IsClock(words[0]) && (words[1] == "AM" || words[1] == "PM")) {
        words[0] += " " + words[1];
        words.erase(words.begin() + 1);
    }
}

// Gives the first exact match, or -1 when the name is absent.
int ColumnOf(const std::vector<std::string>& header, const std::string& name)
{
    for (size_t i = 0; i < header.size(); ++i) {
        if (header[i] == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace ReportText

// Adds a sample without touching any series; they are padded the next time each one is set.
void SampleTable::AddSample(const std::string& label)
{
    m_labels.push_back(label);
}

// Writes into the latest sample. A table with no labels yet gets the label "1" first. A new series
// with three labels becomes [NaN, NaN, value].
void SampleTable::Set(const std::string& series, double value)
{
    if (m_labels.empty()) {
        AddSample("1");
    }
    auto it = m_values.find(series);
    if (it == m_values.end()) {
        m_order.push_back(series);
        it = m_values.emplace(series, std::vector<double>()).first;
    }
    it->second.resize(m_labels.size(), NAN);
    it->second.back() = value;
}

// An index past the labels is ignored rather than adding samples.
void SampleTable::SetAt(const std::string& series, size_t index, double value)
{
    if (index >= m_labels.size()) {
        return;
    }
    auto it = m_values.find(series);
    if (it == m_values.end()) {
        m_order.push_back(series);
        it = m_values.emplace(series, std::vector<double>()).first;
    }
    it->second.resize(m_labels.size(), NAN);
    it->second[index] = value;
}

// A longer vector is cut to the label count, and a shorter one is padded with NaN.
void SampleTable::SetSeries(const std::string& series, std::vector<double> values)
{
    values.resize(m_labels.size(), NAN);
    auto it = m_values.find(series);
    if (it == m_values.end()) {
        m_order.push_back(series);
        m_values.emplace(series, std::move(values));
    } else {
        it->second = std::move(values);
    }
}

// An unknown series gives all NaN, one per label.
std::vector<double> SampleTable::Values(const std::string& series) const
{
    std::vector<double> out;
    const auto it = m_values.find(series);
    if (it != m_values.end()) {
        out = it->second;
    }
    out.resize(m_labels.size(), NAN);
    return out;
}

// Non-finite values are skipped: [2, NaN, 4] gives 3. With no finite value the result is NaN.
double SampleTable::Mean(const std::string& series) const
{
    double sum = 0;
    size_t n = 0;
    for (const double v : Values(series)) {
        if (std::isfinite(v)) {
            sum += v;
            ++n;
        }
    }
    return n == 0 ? NAN : sum / static_cast<double>(n);
}

double SampleTable::Max(const std::string& series) const
{
    double best = NAN;
    for (const double v : Values(series)) {
        // Every comparison with NaN is false, so the first finite value replaces the starting NaN.
        if (std::isfinite(v) && !(v <= best)) {
            best = v;
        }
    }
    return best;
}
