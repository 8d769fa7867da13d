/*
 * Measures the tool's own cost per period. Footprint keeps the sample its sampler took at the
 * period's start and the reads passed to AddReads. EndPeriod subtracts that start from a fresh
 * sample, returns the figures and starts the next period at the same instant. FootprintSummary
 * folds the returned periods into means and a maximum, and Line formats one period for the log.
 */
#include "Footprint.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <utility>

#include "Logger.h"
#include "String.h"

namespace {
Logger log;
String innerStr;

double Seconds(const timeval& t)
{
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}
}  // namespace

double FootprintPeriod::PercentOfOneCpu() const
{
    // User 0.02 s plus system 0.01 s over 1.5 s of wall time gives 2 percent; a zero-length period
    // gives 0.
    return wallSec > 0 ? (userSec + systemSec) / wallSec * 100.0 : 0.0;
}

void FootprintSummary::Add(const FootprintPeriod& period)
{
    const double percent = period.PercentOfOneCpu();
    // The first period sets the maximum outright instead of being compared with the initial 0.
    m_percentMax = m_periods == 0 ? percent : std::max(m_percentMax, percent);
    ++m_periods;
    m_percentSum += percent;
    m_counters += period.counters;
    m_readSec += period.readSec;
}

double FootprintSummary::PercentMean() const
{
    return m_periods == 0 ? 0.0 : m_percentSum / m_periods;
}

uint64_t FootprintSummary::CountersPerPeriod() const
{
    if (m_periods == 0) {
        return 0;
    }
    const uint64_t periods = static_cast<uint64_t>(m_periods);
    // Rounds to the nearest counter: 10 counters over 4 periods gives (10 + 2) / 4 = 3.
    return (m_counters + periods / 2) / periods;
}

double FootprintSummary::ReadSecMean() const
{
    return m_periods == 0 ? 0.0 : m_readSec / m_periods;
}

Footprint::Footprint(Sampler sampler) : m_sampler(std::move(sampler))
{
    Restart();
}

void Footprint::Restart()
{
    m_start = m_sampler();
    m_counters = 0;
    m_readSec = 0;
}

void Footprint::AddReads(uint64_t counters, double seconds)
{
    m_counters += counters;
    m_readSec += seconds;
}

FootprintPeriod Footprint::EndPeriod()
{
    const FootprintSample now = m_sampler();
    FootprintPeriod period;
    period.userSec = now.userSec - m_start.userSec;
    period.systemSec = now.systemSec - m_start.systemSec;
    period.wallSec = now.wallSec - m_start.wallSec;
    period.counters = m_counters;
    period.readSec = m_readSec;
    // The new start is this same sample, so no time falls between consecutive periods.
    m_start = now;
    m_counters = 0;
    m_readSec = 0;
    return period;
}

std::string Footprint::Line(const FootprintPeriod& period)
{
    const double perCounterUs = period.counters != 0 ? period.readSec * 1e6 / static_cast<double>(period.counters) : 0.0;
    return innerStr.GetCFormatStr(
        "footprint: cpu time user %.6f s system %.6f s (%.3f %% of one CPU over %.3f s), %llu counters read in "
        "%.6f s (%.2f us per counter)",
        period.userSec, period.systemSec, period.PercentOfOneCpu(), period.wallSec,
        static_cast<unsigned long long>(period.counters), period.readSec, perCounterUs);
}

FootprintSample Footprint::ProcessSample()
{
    FootprintSample sample;
    rusage usage{};
    // If getrusage fails, user and system time stay 0 while wall time is still read.
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        sample.userSec = Seconds(usage.ru_utime);
        sample.systemSec = Seconds(usage.ru_stime);
    }
    sample.wallSec = MonotonicSeconds();
    return sample;
}

double Footprint::MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
