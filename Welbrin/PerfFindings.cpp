/*
 * Reads perf's own results so a run can judge them. It scans report text for the no-samples line,
 * tallies stat rows by whether they hold a value or a marker, and checks that the sections a
 * perf.data header announces lie inside the file. The three entry points share only the constant
 * strings and need no order of calls.
 */
#include "PerfFindings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sstream>

#include "PrintableText.h"
#include "TaskOutcome.h"
#include "Text.h"

namespace {

const char kNoSamples[] = "has no samples";
const char kNotCounted[] = "<not counted>";
const char kNotSupported[] = "<not supported>";

// What perf's lines are trimmed of before they are read or shown.
const char kBlanks[] = " \t\r";

// The event of a stat row after its value: "msec task-clock" is task-clock,
// "cycles  (50.00%)" is cycles; a unit comes before the name.
std::string EventOfRow(const std::string& rest)
{
    // The event is the last word before the first one starting with '(' or '#', so "msec
    // task-clock # 0.5 CPUs" gives "task-clock"; a row with no words gives an empty event.
    std::istringstream words(rest);
    std::string event;
    for (std::string word; words >> word;) {
        if (word[0] == '(' || word[0] == '#') {
            break;
        }
        event = word;
    }
    return event;
}

// True only for digits, commas and dots with at least one digit: "1,234.5" passes, while "," and
// "-1" do not.
bool IsNumber(const std::string& word)
{
    bool digit = false;
    for (const char c : word) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digit = true;
        } else if (c != ',' && c != '.') {
            return false;
        }
    }
    return digit;
}

// perf's file header (tools/perf/Documentation/perf.data-file-format.txt):
// magic, header size, attribute size, then the attribute, data and event-type
// sections as (offset, size) pairs, then a bitmap of the feature sections
// that follow the data, each indexed by an (offset, size) pair.
struct FileSection {
    uint64_t offset;
    uint64_t size;
};
struct FileHeader {
    char magic[8];
    uint64_t size;
    uint64_t attrSize;
    FileSection attrs;
    FileSection data;
    FileSection eventTypes;
    uint64_t features[4];
};
static_assert(sizeof(FileHeader) == 104, "perf's file header is 104 bytes");

// Loops until the whole size is read; end of file (0) and errors both fail, so a file too short
// for the header is refused rather than leaving zeros in it.
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, static_cast<char*>(buffer) + done, size - done,
                                  static_cast<off_t>(offset + done));
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Written as a subtraction so offset plus size cannot overflow: offset 100, size 50 and file size
// 120 give 50 <= 20, which fails.
bool Inside(const FileSection& section, uint64_t fileSize)
{
    return section.offset <= fileSize && section.size <= fileSize - section.offset;
}

}  // namespace

std::string PerfReportNoSamples(const std::string& reportOutput)
{
    std::istringstream lines(reportOutput);
    for (std::string line; std::getline(lines, line);) {
        // The first matching line that does not begin with '#' is returned, trimmed and cut to
        // kToolMessageLength.
        if (line.find(kNoSamples) != std::string::npos && line.compare(0, 1, "#") != 0) {
            return PrintableExcerpt(Text::Trim(line, kBlanks), kToolMessageLength);
        }
    }
    return "";
}

PerfStatCounters ReadPerfStatCounters(const std::string& statOutput)
{
    PerfStatCounters counters;
    std::istringstream lines(statOutput);
    for (std::string line; std::getline(lines, line);) {
        const std::string row = Text::Trim(line, kBlanks);
        // sizeof minus one is the marker's length without its terminator; the rest of the row
        // names the event.
        if (row.compare(0, sizeof(kNotCounted) - 1, kNotCounted) == 0) {
            counters.notCounted.push_back(EventOfRow(row.substr(sizeof(kNotCounted) - 1)));
            continue;
        }
        if (row.compare(0, sizeof(kNotSupported) - 1, kNotSupported) == 0) {
            counters.notSupported.push_back(EventOfRow(row.substr(sizeof(kNotSupported) - 1)));
            continue;
        }
        std::istringstream words(row);
        std::string value;
        std::string next;
        // "1.006 seconds time elapsed" and the user and sys times are perf's
        // clock, not a counter.
        if (words >> value >> next && IsNumber(value) && next != "seconds") {
            // Only rows whose first word is numeric count, so headings such as "Performance
            // counter stats for ..." are not counted.
            ++counters.counted;
        }
    }
    return counters;
}

bool PerfDataIntact(const std::string& path, std::string& reason)
{
    // With no '/', rfind's npos plus one wraps to 0 and the whole path is the name.
    const std::string name = path.substr(path.rfind('/') + 1);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        reason = name + ": " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    FileHeader header{};
    bool intact = false;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = name + " is not a regular file";
    } else if (!ReadAt(fd, &header, sizeof(header), 0) || std::memcmp(header.magic, "PERFILE2", 8) != 0 ||
               header.size < sizeof(header)) {
        reason = name + " is not a whole perf data file (no perf header)";
    } else {
        // The size comes from fstat on the opened descriptor, the same file that is read.
        const uint64_t fileSize = static_cast<uint64_t>(status.st_size);
        if (!Inside(header.attrs, fileSize) || !Inside(header.data, fileSize)) {
            reason = name + " is cut short (its data section ends past the end of the file)";
        } else if (header.data.size == 0) {
            // The data section's size must be non-zero before the feature sections are checked.
            reason = name + " was not finished by perf (its data section is not closed)";
        } else {
            intact = true;
            // The feature index starts right after the data section, with one 16-byte pair per set
            // bit in bit order: bits 2 and 5 set put their pairs at the data's end and 16 bytes
            // later.
            uint64_t index = header.data.offset + header.data.size;
            // The loop stops at the first pair that cannot be read or reaches past the file's end.
            for (int bit = 0; intact && bit < 256; ++bit) {
                if ((header.features[bit / 64] >> (bit % 64) & 1) == 0) {
                    continue;
                }
                FileSection feature{};
                intact = ReadAt(fd, &feature, sizeof(feature), index) && Inside(feature, fileSize);
                index += sizeof(feature);
            }
            if (!intact) {
                reason = name + " is cut short (a header feature ends past the end of the file)";
            }
        }
    }
    ::close(fd);
    return intact;
}
