#ifndef OSTRUM_APPENDED_FILE_H
#define OSTRUM_APPENDED_FILE_H

// A data file of a run that grows as the run goes (the periods' JSON lines,
// the CSV): created anew in the results directory, never through a link and
// never over a file someone else put there, kept open, and appended to, so
// each byte is written once and a run stopped at any point leaves every
// whole period it completed. What was appended can be read back through
// the same descriptor, so the run need not keep it in memory.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ReplaceFile.h"

class AppendedFile {
public:
    AppendedFile() = default;
    ~AppendedFile();
    AppendedFile(const AppendedFile&) = delete;
    AppendedFile& operator=(const AppendedFile&) = delete;

    // Creates dir/name (mode 0644) in a directory of the effective user;
    // false with the failed step and its reason in `failure`.
    bool Create(const std::string& dir, const std::string& name, ReplaceFailure& failure);
    bool IsOpen() const { return m_fd >= 0; }
    // Writes the whole text at the end of the file; false (errno set) when
    // it did not all land. What did land of it is taken back, so the file
    // holds whole appends only (a reader never meets half a period); a file
    // whose failed append cannot be taken back takes no more (EIO).
    bool Append(const std::string& text);
    // The pieces one after the other, as one append: a large text and its
    // line end go out together without being copied into one.
    bool Append(std::initializer_list<std::string_view> pieces);
    // The bytes of the whole appends so far.
    uint64_t Size() const { return m_size; }
    // Reads `size` bytes from `offset` (within Size()) into `buffer`; false
    // (errno set) when they cannot all be read.
    bool Read(uint64_t offset, char* buffer, size_t size) const;
    // Closes the file; false when the close reports a failed write.
    bool Close();

private:
    int m_fd = -1;
    uint64_t m_size = 0;
    bool m_damaged = false;  // a failed append stays in the file
};

#endif
