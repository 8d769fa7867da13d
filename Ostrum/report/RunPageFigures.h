#ifndef OSTRUM_REPORT_RUN_PAGE_FIGURES_H
#define OSTRUM_REPORT_RUN_PAGE_FIGURES_H

// The figures of a run as its page shows them, gathered one period at a
// time as the run's periods end or are read back: every figure with
// its value in each period, its mean, minimum and maximum over the periods
// and its last value, and the top-down lines flagged. The mean, minimum and
// maximum are the document's periods_summary where it has one; a run killed
// before writing it has them computed here from its periods, alike.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

// A figure of a report, as the data files name it: its row and column, its
// die where the column is one, its tree level where it is a top-down line.
struct PageFigure {
    std::string row;
    std::string column;  // "die", "total", "count" or "value"
    int die = -1;
    std::string label;   // "CPU0 Die1" for a die column
    int level = -1;      // top-down lines only
    std::string unit;
    long long unitBytes = 0;  // what the unit's megabyte counts, where it has one
    // Per period, the value printed (nothing where the report printed none).
    std::vector<std::optional<double>> values;
    // Per period, the die's own ratio, where the printed die cell is the
    // die's part of the TOTAL ratio (hasOwnRatio; empty otherwise).
    std::vector<std::optional<double>> ownRatios;
    bool hasOwnRatio = false;
    // Over the periods: how many had a value, and the mean, minimum and
    // maximum of those (numbers as the document holds them).
    int valued = 0;
    nlohmann::ordered_json mean;
    nlohmann::ordered_json min;
    nlohmann::ordered_json max;
    // The last period's value, or its printed text when it had none.
    nlohmann::ordered_json last;
    std::string lastText;
};

struct PageReport {
    std::string report;
    std::string part;
    std::vector<PageFigure> figures;  // in the order the report first printed them
    // Why the report counted nothing (its not_counted), and the devices it
    // looked for; empty for a report that counts.
    std::string notCounted;
    std::vector<std::string> devicesLookedFor;
    bool HasDies() const;
    bool IsTree() const;  // top-down lines with levels
};

// A top-down line's flag of one kind, over the periods it was raised in.
struct PageFlag {
    std::string report;
    std::string row;
    std::string kind;
    std::vector<int> periods;
    std::string lastReason;
};

struct PageFigures {
    std::vector<PageReport> reports;
    std::vector<int> periodNumbers;
    // Each period's end, in seconds from the run's start.
    std::vector<double> periodEnds;
    std::vector<PageFlag> flags;
};

// A figure of one period as the page reads it: the members of the
// document's figure it draws from.
struct PageFigureReading {
    std::string row;
    std::string column;
    int die = -1;
    std::string label;
    int level = -1;
    std::string unit;
    long long unitBytes = 0;
    nlohmann::ordered_json value;   // where it is a number, else null
    bool hasOwnRatio = false;       // the figure has a die_ratio member,
    std::optional<double> ownRatio;  // and its number
    std::string text;
    struct Flag {
        std::string kind;
        std::string reason;
    };
    std::vector<Flag> flags;
};

// A report of one period as the page reads it.
struct PageReportReading {
    std::string report;
    std::string part;
    bool notCountedGiven = false;  // it has a not_counted object,
    std::string notCounted;        // its reason,
    std::vector<std::string> devicesLookedFor;  // and the devices it gives as text
    std::vector<PageFigureReading> figures;
};

// A period as its figures are read: none of a period that is not an
// object. Ostrum fills it from the records the period's line is written
// from, to what Read takes from that line.
struct PageFiguresReading {
    bool given = false;
    std::optional<int> number;  // its period number, where it is an integer
    double lengthSec = 0;
    std::vector<PageReportReading> reports;

    void Read(const nlohmann::ordered_json& period);
    // All but the reports.
    void ReadHead(const nlohmann::ordered_json& period);
};

// Gathers the figures as the periods come, keeping of each period only its
// numbers (each figure's value, and its die's own ratio), never the period
// itself: a run of hours is drawn from a few numbers per figure and period.
class PageFigureCollector {
public:
    // index: the period's place among the run's periods (its number when
    // the record has none).
    void AddPeriod(const nlohmann::ordered_json& period, size_t index);
    void AddPeriod(const PageFiguresReading& period, size_t index);
    // The figures of the periods added, with the mean, minimum and maximum
    // of the document's periods_summary where it has one, else of the
    // values the periods printed.
    const PageFigures& Figures(const nlohmann::ordered_json& document);
    // What it keeps of the periods added, in bytes as JsonMemoryBudget counts
    // them: every figure's value in every period included, as Figures gives
    // them.
    uint64_t KeptBytes() const { return m_kept; }

private:
    // Counts a kept string that replaces another.
    void Replace(std::string& kept, std::string text);
    using FigureKey = std::tuple<std::string, std::string, int>;  // row, column, die
    // What a document without a summary needs of the values printed.
    struct Printed {
        int valued = 0;
        double sum = 0;
        nlohmann::ordered_json min;
        nlohmann::ordered_json max;
    };
    PageFigures m_figures;
    std::map<std::pair<std::string, std::string>, size_t> m_reportAt;
    std::map<std::pair<size_t, FigureKey>, size_t> m_figureAt;
    std::map<std::tuple<std::string, std::string, std::string>, size_t> m_flagAt;
    std::vector<std::vector<Printed>> m_printed;  // per report, per figure
    // Per report, the place of each figure the last period gave, in its
    // order: the reports print the same figures every period, so most are
    // found there without a look in the map.
    std::vector<std::vector<size_t>> m_lastOrder;
    double m_elapsed = 0;
    size_t m_ownRatios = 0;  // figures with their die's own ratio
    size_t m_figureCount = 0;
    uint64_t m_kept = 0;
};

// What a reader counts for each entry it keeps (a report, a figure, an
// event, a flag) besides its strings: the entry and its place in the maps
// that find it, from above.
constexpr uint64_t kKeptEntryBytes = 1024;
// What a number kept per period takes, with the growth of its list.
constexpr uint64_t kKeptNumberBytes = 32;

// The mean of the values present; nothing when none is.
std::optional<double> MeanOf(const std::vector<std::optional<double>>& values);

// A number as the page prints it: a whole number as it is, any other with
// two decimals (as the reports print them); the empty text for null.
std::string PageNumber(const nlohmann::ordered_json& value);
std::string PageNumber(double value);

#endif
