#ifndef QUENDAR_REPLICATECHANGE_H
#define QUENDAR_REPLICATECHANGE_H

// How a figure reads between two groups of runs taken alike (replicates),
// the base group and another: one rule for both tools' comparisons, the
// fleet page and the tuning loop's decisions.
//
// A figure's samples are its runs, one value a run (the run's mean of the
// figure over its periods or seconds). What varies inside one run says
// nothing of how much the next run will differ, so it is never used here.
// The change is the difference of the two means, with its 99 % confidence
// interval by Welch's t (the groups need not have the same size or the same
// spread); it reads up or down only when that interval leaves out 0, and
// one or two runs a side are shown but never judged.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// A change of at least this many percent of the base mean reads as large,
// unless the comparison is asked for another threshold.
constexpr double kLargeChangePercent = 5.0;

// The confidence of a change's interval.
constexpr double kChangeConfidence = 0.99;

// With fewer runs than this on either side, a change is shown but not
// judged: one run cannot tell a change from the machine's noise, and two
// say too little of how large that noise is.
constexpr size_t kFewestJudgedRuns = 3;

enum class ReadsAs {
    Unknown,         // a side has no value at all
    DoesNotCompare,  // the runs differ in what the figure depends on
    NotJudged,       // fewer than kFewestJudgedRuns runs on a side
    Same,            // every sample equal
    Noise,           // the interval holds 0
    Up,
    UpLarge,  // also at least kLargeChangePercent of the base mean
    Down,
    DownLarge,
};

// The reading as the JSON documents name it: "same", "noise", "up",
// "up-large", "down", "down-large", "unknown", "not judged", "does not
// compare".
const char* ReadsAsText(ReadsAs reading);

// The class of the reading's cell on a page: the same words joined by "-"
// ("not-judged"), styled by kChangeStyle.
const char* ReadsAsClass(ReadsAs reading);

// One side of a comparison: its runs that have a value.
struct SampleSummary {
    size_t samples = 0;
    std::optional<double> mean;               // nothing without a sample
    std::optional<double> standardDeviation;  // of the samples (n - 1); nothing under two
};

struct ReplicateChange {
    SampleSummary base;
    SampleSummary other;
    std::optional<double> change;         // other mean - base mean
    std::optional<double> changePercent;  // of the base mean; nothing when that is 0
    // The confidence interval of the change; nothing under two samples on
    // a side. Where neither side has any spread it is the change itself.
    std::optional<double> ciLow;
    std::optional<double> ciHigh;
    // Welch–Satterthwaite's, for the interval; nothing where neither side
    // has any spread.
    std::optional<double> degreesOfFreedom;
    ReadsAs reading = ReadsAs::Unknown;
};

// The change of a figure from the base group's runs to the other group's,
// one sample a run. A sample that is not a finite number is no value (the
// run did not give the figure). A figure that does not compare still has its
// change and interval worked out, to be shown, but reads "does not compare";
// then, in order: "unknown", "not judged", "same", "noise", up or down. A
// change is large from `largePercent` of the base mean on.
ReplicateChange CompareReplicates(const std::vector<double>& base, const std::vector<double>& other,
                                  bool doesNotCompare, double largePercent = kLargeChangePercent);

// The legend of a comparison: how readings are decided, in two sentences,
// with the threshold of a large change it used.
std::string ReadingRuleText(double largePercent = kLargeChangePercent);

// What a page says beside a figure that is not judged: why, and how to take
// and group runs so that it is.
std::string NotJudgedText();

// The page style of the readings' classes (blue up, orange down, stronger
// when large, grey inside the noise, muted when not judged or not
// comparable) and of a changed field (td.changed).
extern const char kChangeStyle[];

#endif
