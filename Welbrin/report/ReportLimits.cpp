#include "ReportLimits.h"

#include <cstdint>
#include <limits>

namespace {
// The longest collection Welbrin accepts (-t, seconds) and the most CPUs of
// a machine it is built for; the tools print one interval a second.
constexpr size_t kLongestRunSeconds = 86400;
constexpr size_t kLargestMachineCpus = 8192;
constexpr long long kMiB = 1024LL * 1024;

const ReportLimits kDefault = {
    // A result file is a few megabytes (pidstat of a busy server over a
    // long run); the largest far less than this.
    256 * kMiB,
    // A run's thirteen result files, its record and the heads of its graphs.
    512 * kMiB,
    // Every tool's lines average well over 16 bytes.
    static_cast<size_t>(256 * kMiB / 16),
    // One interval a second over the longest run, twice over for the
    // tools' first report and the seconds around the collection.
    2 * kLongestRunSeconds,
    // Every CPU of the largest machine and "all"; as many devices or
    // interfaces again.
    2 * kLargestMachineCpus,
    // A table's row is some 64 bytes or more (a dozen columns): a file within
    // the byte limit holds no more rows than this, and a run's table has a
    // row for nearly every entity in every interval.
    static_cast<size_t>(256 * kMiB / 64),
    // The run record is 2.9 KB for a run on a described 128-CPU machine,
    // most of it the machine's context; each BIOS attribute adds some 50
    // bytes, so even a BIOS of several thousand attributes keeps it far
    // below this.
    ReportLimits::kRunRecordBytes,
};

const ReportLimits kUnbounded = {
    std::numeric_limits<long long>::max(), std::numeric_limits<long long>::max(), SIZE_MAX, SIZE_MAX, SIZE_MAX,
    SIZE_MAX, std::numeric_limits<long long>::max(),
};
}  // namespace

const ReportLimits& DefaultReportLimits()
{
    return kDefault;
}

const ReportLimits& UnboundedReportLimits()
{
    return kUnbounded;
}

bool LimitCheck::Count(size_t count, size_t limit, const char* what)
{
    if (count <= limit) {
        return true;
    }
    if (passed.empty()) {
        passed = "more than " + std::to_string(limit) + " " + what;
    }
    return false;
}
