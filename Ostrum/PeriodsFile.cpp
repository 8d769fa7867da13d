#include "PeriodsFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// How much of the file is read at a time: a few periods of a small machine,
// a fraction of one on a large one.
constexpr size_t kChunk = 64 * 1024;

}  // namespace

bool PeriodsFile::Create(const std::string& dir, const std::string& name, ReplaceFailure& failure)
{
    m_lines = 0;
    return m_file.Create(dir, name, failure);
}

bool PeriodsFile::Append(const std::string& line)
{
    if (!m_file.Append({line, "\n"})) {
        return false;
    }
    ++m_lines;
    return true;
}

bool PeriodsFile::Each(const std::function<bool(const std::string& line)>& take) const
{
    std::vector<char> chunk(kChunk);
    std::string line;
    size_t lines = 0;
    const uint64_t size = m_file.Size();
    for (uint64_t at = 0; at < size;) {
        const size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
        if (!m_file.Read(at, chunk.data(), length)) {
            return false;
        }
        at += length;
        const char* begin = chunk.data();
        const char* const end = begin + length;
        while (begin < end) {
            const char* const lineEnd = static_cast<const char*>(std::memchr(begin, '\n', end - begin));
            if (lineEnd == nullptr) {
                line.append(begin, end);
                break;
            }
            line.append(begin, lineEnd);
            // More lines than landed: the file is not what the run wrote.
            if (++lines > m_lines) {
                errno = EIO;
                return false;
            }
            if (!take(line)) {
                return false;
            }
            line.clear();
            begin = lineEnd + 1;
        }
    }
    if (lines != m_lines || !line.empty()) {
        errno = EIO;
        return false;
    }
    return true;
}
