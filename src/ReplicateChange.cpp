/*
 * Compares two groups of replicate runs of one figure and decides how the change reads.
 * CompareReplicates summarises each side with Summarise and takes the difference of the means and
 * its percentage of the base mean. It then builds a Welch confidence interval at kChangeConfidence
 * using StudentTQuantile, and picks one ReadsAs by trying the cases in a fixed order. ReadsAsText
 * and ReadsAsClass map a reading to its JSON word and page class through kReadingNames, and
 * kChangeStyle colours those classes. ReadingRuleText and NotJudgedText word the rule and the
 * advice from the same constants the comparison uses.
 */
#include "ReplicateChange.h"

#include <cmath>
#include <cstdio>

#include "StudentT.h"

const char kChangeStyle[] =
    ".up{background:#e3eefa}.up-large{background:#9cc3ee}"
    ".down{background:#fbeadb}.down-large{background:#f2b27c}"
    "td.noise{background:#f0f0f0;color:#666}td.same{color:#666}td.unknown{color:#05a}"
    "td.not-judged{color:#666;font-style:italic}td.does-not-compare{color:#999}"
    "td.changed{background:#fff2b3}";

namespace {

struct ReadingName {
    ReadsAs reading;
    const char* text;
    const char* pageClass;
};

// reading                   JSON                page class
constexpr ReadingName kReadingNames[] = {
    {ReadsAs::Unknown,        "unknown",          "unknown"},
    {ReadsAs::DoesNotCompare, "does not compare", "does-not-compare"},
    {ReadsAs::NotJudged,      "not judged",       "not-judged"},
    {ReadsAs::Same,           "same",             "same"},
    {ReadsAs::Noise,          "noise",            "noise"},
    {ReadsAs::Up,             "up",               "up"},
    {ReadsAs::UpLarge,        "up-large",         "up-large"},
    {ReadsAs::Down,           "down",             "down"},
    {ReadsAs::DownLarge,      "down-large",       "down-large"},
};

const ReadingName& NameOf(ReadsAs reading)
{
    for (const ReadingName& name : kReadingNames) {
        if (name.reading == reading) {
            return name;
        }
    }
    // A reading that is not in the table reads as unknown.
    return kReadingNames[0];
}

// A side's count, mean and spread by Welford's running sums, which neither
// overflow on large figures nor give a spread to samples that are all equal.
struct Side {
    SampleSummary summary;
    double sumOfSquares = 0;  // of the differences from the mean
    bool allEqual = true;
    // first holds the first finite sample; allEqual compares against it, and the Same case matches
    // it across the two sides.
    double first = 0;
};

Side Summarise(const std::vector<double>& samples)
{
    Side side;
    double mean = 0;
    for (const double value : samples) {
        // NaN and infinities are skipped, so samples counts only finite values, and a side with
        // none of them has no mean.
        if (!std::isfinite(value)) {
            continue;
        }
        const size_t n = ++side.summary.samples;
        if (n == 1) {
            side.first = value;
        }
        side.allEqual = side.allEqual && value == side.first;
        // A Welford step: samples 2, 4 and 6 give means 2, 3, 4 and sums of squares 0, 2, 8, so
        // the spread is sqrt(8 / 2) = 2.
        const double before = value - mean;
        mean += before / static_cast<double>(n);
        side.sumOfSquares += before * (value - mean);
    }
    if (side.summary.samples > 0) {
        side.summary.mean = mean;
    }
    // One sample gives a mean but no standard deviation, which leaves the interval unset.
    if (side.summary.samples > 1) {
        side.summary.standardDeviation =
            std::sqrt(side.sumOfSquares / static_cast<double>(side.summary.samples - 1));
    }
    return side;
}

std::string Percent(double value)
{
    char text[32];
    // %g drops trailing zeros, so 5.0 prints as "5 %".
    std::snprintf(text, sizeof(text), "%g %%", value);
    return text;
}

}  // namespace

const char* ReadsAsText(ReadsAs reading)
{
    return NameOf(reading).text;
}

const char* ReadsAsClass(ReadsAs reading)
{
    return NameOf(reading).pageClass;
}

ReplicateChange CompareReplicates(const std::vector<double>& base, const std::vector<double>& other,
                                  bool doesNotCompare, double largePercent)
{
    const Side before = Summarise(base);
    const Side after = Summarise(other);
    ReplicateChange out;
    out.base = before.summary;
    out.other = after.summary;
    // The percentage is taken of the base mean's magnitude: a base of -10 and another of -5 give a
    // change of 5, which is +50 %.
    if (out.base.mean && out.other.mean) {
        out.change = *out.other.mean - *out.base.mean;
        if (*out.base.mean != 0) {
            out.changePercent = *out.change / std::fabs(*out.base.mean) * 100.0;
        }
    }
    if (out.base.standardDeviation && out.other.standardDeviation) {
        // Welch: each side's variance of its mean, and the degrees of
        // freedom of their sum (Welch–Satterthwaite), written with each
        // side's share of the sum so that tiny variances do not underflow.
        const double nBase = static_cast<double>(out.base.samples);
        const double nOther = static_cast<double>(out.other.samples);
        const double varianceBase = *out.base.standardDeviation * *out.base.standardDeviation / nBase;
        const double varianceOther = *out.other.standardDeviation * *out.other.standardDeviation / nOther;
        const double variance = varianceBase + varianceOther;
        double halfWidth = 0;
        // When all samples on each side are equal, the variance is 0 and halfWidth stays 0, so the
        // interval is the change itself and has no degrees of freedom.
        if (variance > 0) {
            const double shareBase = varianceBase / variance;
            const double shareOther = varianceOther / variance;
            // For example, two sides of 5 samples with equal variances have shares of 0.5 each,
            // giving 1 / (0.25/4 + 0.25/4) = 8 degrees of freedom.
            out.degreesOfFreedom =
                1.0 / (shareBase * shareBase / (nBase - 1.0) + shareOther * shareOther / (nOther - 1.0));
            // The interval is two-sided, so the quantile is the upper one at 1 - (1 - confidence)
            // / 2.
            const double t = StudentTQuantile(1.0 - (1.0 - kChangeConfidence) / 2.0, *out.degreesOfFreedom);
            halfWidth = t * std::sqrt(variance);
        }
        out.ciLow = *out.change - halfWidth;
        out.ciHigh = *out.change + halfWidth;
    }

    // The cases are tried in this order, so a figure marked as not comparing wins over every other
    // reading, and a missing mean wins over too few runs.
    if (doesNotCompare) {
        out.reading = ReadsAs::DoesNotCompare;
    } else if (!out.change) {
        out.reading = ReadsAs::Unknown;
    } else if (out.base.samples < kFewestJudgedRuns || out.other.samples < kFewestJudgedRuns) {
        out.reading = ReadsAs::NotJudged;
    } else if (before.allEqual && after.allEqual && before.first == after.first) {
        out.reading = ReadsAs::Same;
    } else if (!(*out.ciLow > 0 || *out.ciHigh < 0)) {
        // Also where figures too large for a double left the interval no
        // number: nothing is shown to have changed.
        out.reading = ReadsAs::Noise;
    } else {
        // A base mean of 0 gives no percentage, so no "large".
        const bool large = out.changePercent && std::fabs(*out.changePercent) >= largePercent;
        if (*out.change > 0) {
            out.reading = large ? ReadsAs::UpLarge : ReadsAs::Up;
        } else {
            out.reading = large ? ReadsAs::DownLarge : ReadsAs::Down;
        }
    }
    return out;
}

std::string ReadingRuleText(double largePercent)
{
    return "Each figure's samples are its runs, one value a run (the run's mean of the figure). A change reads "
           "up or down only where the " +
           Percent(kChangeConfidence * 100.0) +
           " confidence interval of the difference of the means (Welch's t) leaves out 0, and large where it is "
           "also at least " +
           Percent(largePercent) + " of the base mean; otherwise it is noise, and with fewer than " +
           std::to_string(kFewestJudgedRuns) + " runs a side it is not judged.";
}

std::string NotJudgedText()
{
    return "Not judged: one run a side cannot tell a change from the machine's noise. Take at least " +
           std::to_string(kFewestJudgedRuns) +
           " runs a side with the same options and compare them as groups, --group RUN [RUN...] once per "
           "group, the base first.";
}
