#ifndef OSTRUM_PERIODS_FILE_H
#define OSTRUM_PERIODS_FILE_H

// perf_info_periods.jsonl: each period's JSON line, appended once when the
// period ends, and read back from the file itself when the run's document
// is written. The run keeps only how many lines landed whole: a period the
// file could not take is not in it (its partial bytes are taken back), so
// the document never claims a period the file does not hold.

#include <cstddef>
#include <functional>
#include <string>

#include "AppendedFile.h"
#include "RunDataJson.h"

class PeriodsFile : public RunDataJson::Periods {
public:
    // Creates dir/name as AppendedFile does.
    bool Create(const std::string& dir, const std::string& name, ReplaceFailure& failure);
    bool IsOpen() const { return m_file.IsOpen(); }
    // Appends the period's line and its line end; false (errno set) when
    // the line did not land.
    bool Append(const std::string& line);
    // Closes the file; false when the close reports a failed write. Its
    // periods cannot be read back after that.
    bool Close() { return m_file.Close(); }

    // The lines that landed, and each of them read back in order.
    size_t Count() const override { return m_lines; }
    bool Each(const std::function<bool(const std::string& line)>& take) const override;

private:
    AppendedFile m_file;
    size_t m_lines = 0;
};

#endif
