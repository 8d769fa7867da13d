/*
 * Turns period records into plain readings, then folds each reading into a collector that keeps,
 * per figure, one value slot per period plus a running count, sum, minimum and maximum, and per
 * report row and flag kind the periods it was raised in. Data goes Read, then AddPeriod(reading,
 * index), then Figures(document), which pads every figure's lists to the number of periods and
 * takes mean, minimum and maximum from the document's periods_summary when it has one. The maps
 * m_reportAt, m_figureAt and m_flagAt give each report, figure and flag a fixed place, and m_kept
 * adds up the estimated bytes kept. Periods must be added in run order, because elapsed time and
 * each value's slot come from how many periods came before.
 */
#include "RunPageFigures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>

#include "JsonLimits.h"

namespace {

using Json = nlohmann::ordered_json;

// A missing key and a non-string member both give empty text, so report and figure keys built from
// them compare equal in either case.
std::string TextOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only a JSON integer counts; a float member such as 2.0 gives otherwise.
int IntOf(const Json& object, const char* key, int otherwise)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<int>() : otherwise;
}

std::optional<double> NumberOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number()) {
        return std::nullopt;
    }
    return found->get<double>();
}

// The result is a reference, so the missing case needs a static empty array that outlives the
// call; looping over it does nothing.
const Json& ArrayOf(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

using FigureKey = std::tuple<std::string, std::string, int>;  // row, column, die

// Builds the same row, column and die key that AddPeriod stores in m_figureAt, with -1 for a
// missing die as Read uses, so summary figures match the figures gathered.
FigureKey KeyOf(const Json& figure)
{
    return {TextOf(figure, "row"), TextOf(figure, "column"), IntOf(figure, "die", -1)};
}

}  // namespace

bool PageReport::HasDies() const
{
    for (const PageFigure& figure : figures) {
        if (figure.column == "die") {
            return true;
        }
    }
    return false;
}

// Level 0 and the default -1 do not count, so a report whose value lines are all at level 0 is not
// drawn as a tree.
bool PageReport::IsTree() const
{
    for (const PageFigure& figure : figures) {
        if (figure.column == "value" && figure.level > 0) {
            return true;
        }
    }
    return false;
}

// For {2, none, 4} the sum is 6 over a count of 2, giving 3; when no value is present it returns
// nothing rather than dividing by zero.
std::optional<double> MeanOf(const std::vector<std::optional<double>>& values)
{
    double sum = 0;
    int count = 0;
    for (const std::optional<double>& value : values) {
        if (value) {
            sum += *value;
            ++count;
        }
    }
    return count == 0 ? std::nullopt : std::optional<double>(sum / count);
}

// Non-finite values are spelled out before formatting; a finite one such as 3.14159 prints as
// "3.14".
std::string PageNumber(double value)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// An integer is dumped as it is (1500 gives "1500"), any other number goes through the double
// overload (1500.0 gives "1500.00"), and null or a non-number gives empty text.
std::string PageNumber(const Json& value)
{
    if (value.is_number_integer()) {
        return value.dump();
    }
    if (value.is_number()) {
        return PageNumber(value.get<double>());
    }
    return "";
}

// For a non-object period only given is set, and the other members keep what they held. A missing
// or non-numeric length_s counts as 0 seconds, so the run's elapsed time does not move for that
// period.
void PageFiguresReading::ReadHead(const Json& period)
{
    given = period.is_object();
    if (!given) {
        return;
    }
    const auto periodNumber = period.find("period");
    number = periodNumber != period.end() && periodNumber->is_number_integer()
                 ? std::optional<int>(periodNumber->get<int>())
                 : std::nullopt;
    lengthSec = NumberOf(period, "length_s").value_or(0);
}

void PageFiguresReading::Read(const Json& period)
{
    // Reports are cleared even when the period is not an object, so a reused reading never carries
    // reports from an earlier period.
    ReadHead(period);
    reports.clear();
    if (!given) {
        return;
    }
    for (const Json& report : ArrayOf(period, "reports")) {
        if (!report.is_object()) {
            continue;
        }
        PageReportReading& read = reports.emplace_back();
        read.report = TextOf(report, "report");
        read.part = TextOf(report, "part");
        const auto notCounted = report.find("not_counted");
        read.notCountedGiven = notCounted != report.end() && notCounted->is_object();
        if (read.notCountedGiven) {
            read.notCounted = TextOf(*notCounted, "reason");
            for (const Json& device : ArrayOf(*notCounted, "devices_looked_for")) {
                if (device.is_string()) {
                    read.devicesLookedFor.push_back(device.get<std::string>());
                }
            }
        }
        for (const Json& figure : ArrayOf(report, "figures")) {
            if (!figure.is_object()) {
                continue;
            }
            PageFigureReading& entry = read.figures.emplace_back();
            entry.row = TextOf(figure, "row");
            entry.column = TextOf(figure, "column");
            entry.die = IntOf(figure, "die", -1);
            entry.label = TextOf(figure, "label");
            entry.level = IntOf(figure, "level", -1);
            entry.unit = TextOf(figure, "unit");
            // unit_bytes may be any JSON number; its fraction is dropped.
            entry.unitBytes = static_cast<long long>(NumberOf(figure, "unit_bytes").value_or(0));
            const auto value = figure.find("value");
            // Only a numeric value is kept; for any other value the figure is null, and its text
            // member is what the page can show.
            entry.value = value != figure.end() && value->is_number() ? *value : Json();
            // hasOwnRatio follows the key's presence alone, so a die_ratio of null sets it while
            // ownRatio stays empty.
            entry.hasOwnRatio = figure.contains("die_ratio");
            entry.ownRatio = NumberOf(figure, "die_ratio");
            entry.text = TextOf(figure, "text");
            for (const Json& flag : ArrayOf(figure, "flags")) {
                if (flag.is_object()) {
                    entry.flags.push_back({TextOf(flag, "flag"), TextOf(flag, "reason")});
                }
            }
        }
    }
}

void PageFigureCollector::AddPeriod(const Json& period, size_t index)
{
    PageFiguresReading read;
    read.Read(period);
    AddPeriod(read, index);
}

// A period that was not an object adds nothing, not even a period number, so slots stay in step
// with periodNumbers.
void PageFigureCollector::AddPeriod(const PageFiguresReading& period, size_t index)
{
    if (!period.given) {
        return;
    }
    PageFigures& out = m_figures;
    // For example, the third period added, with no integer period member and index 2, is numbered
    // 2.
    const int number = period.number.value_or(static_cast<int>(index));
    out.periodNumbers.push_back(number);
    // The periods follow each other without a gap from the run's start,
    // each as long as its length_s.
    m_elapsed += period.lengthSec;
    out.periodEnds.push_back(m_elapsed);
    for (const PageReportReading& report : period.reports) {
        const auto name = std::make_pair(report.report, report.part);
        auto at = m_reportAt.find(name);
        if (at == m_reportAt.end()) {
            // m_printed and m_lastOrder grow together with reports, so the same report index r
            // addresses all three.
            at = m_reportAt.emplace(name, out.reports.size()).first;
            PageReport added;
            added.report = name.first;
            added.part = name.second;
            out.reports.push_back(std::move(added));
            m_printed.emplace_back();
            m_lastOrder.emplace_back();
            m_kept += kKeptEntryBytes + 2 * (StringFootprint(name.first) + StringFootprint(name.second));
        }
        PageReport& page = out.reports[at->second];
        // The copy happens only while the kept reason is still empty, so a report whose first
        // reason was empty text takes the reason from a later period.
        if (page.notCounted.empty() && report.notCountedGiven) {
            // Said the same in every period: kept from the first.
            page.notCounted = report.notCounted;
            m_kept += StringFootprint(page.notCounted);
            for (const std::string& device : report.devicesLookedFor) {
                if (!page.notCounted.empty()) {
                    page.devicesLookedFor.push_back(device);
                    m_kept += kKeptEntryBytes + StringFootprint(page.devicesLookedFor.back());
                }
            }
        }
        std::vector<size_t>& order = m_lastOrder[at->second];
        // New positions get SIZE_MAX, which fails the range check below and forces a map lookup.
        // If a report printed 5 figures last period and 6 now, position 5 is looked up in the map.
        order.resize(report.figures.size(), SIZE_MAX);
        for (size_t i = 0; i < report.figures.size(); ++i) {
            const PageFigureReading& figure = report.figures[i];
            // A figure is its report's row, column and die: where the last
            // period had it, or as the map finds it.
            const auto samePlace = [&figure](const PageFigure& kept) {
                return kept.die == figure.die && kept.row == figure.row && kept.column == figure.column;
            };
            if (order[i] >= page.figures.size() || !samePlace(page.figures[order[i]])) {
                const auto key = std::make_pair(at->second, FigureKey{figure.row, figure.column, figure.die});
                auto found = m_figureAt.find(key);
                if (found == m_figureAt.end()) {
                    PageFigure entry;
                    entry.row = figure.row;
                    entry.column = figure.column;
                    entry.die = figure.die;
                    entry.label = figure.label;
                    entry.level = figure.level;
                    entry.unit = figure.unit;
                    entry.unitBytes = figure.unitBytes;
                    // The figure, its names, and its value in every period
                    // before this one (none: Figures gives each a place).
                    m_kept += kKeptEntryBytes + 2 * (StringFootprint(entry.row) + StringFootprint(entry.column)) +
                              StringFootprint(entry.label) + StringFootprint(entry.unit) +
                              kKeptNumberBytes * (out.periodNumbers.size() - 1);
                    ++m_figureCount;
                    found = m_figureAt.emplace(key, page.figures.size()).first;
                    page.figures.push_back(std::move(entry));
                    m_printed[at->second].emplace_back();
                }
                order[i] = found->second;
            }
            PageFigure& entry = page.figures[order[i]];
            const size_t slot = out.periodNumbers.size() - 1;
            const bool numeric = figure.value.is_number();
            // Resizing up to this slot leaves nothing in every period in which the figure was
            // absent.
            entry.values.resize(slot + 1);
            entry.values[slot] = numeric ? std::optional<double>(figure.value.get<double>()) : std::nullopt;
            // The own-ratio list starts when the first die_ratio appears; its earlier slots are
            // left empty and counted here by slot.
            if (figure.hasOwnRatio && !entry.hasOwnRatio) {
                entry.hasOwnRatio = true;
                ++m_ownRatios;
                m_kept += kKeptNumberBytes * slot;
            }
            if (entry.hasOwnRatio) {
                entry.ownRatios.resize(slot + 1);
                entry.ownRatios[slot] = figure.ownRatio;
            }
            // last and lastText come from the latest period that printed this figure, which need
            // not be the run's last period.
            entry.last = figure.value;
            Replace(entry.lastText, figure.text);
            if (numeric) {
                const double value = figure.value.get<double>();
                Printed& printed = m_printed[at->second][order[i]];
                ++printed.valued;
                printed.sum += value;
                // The minimum and maximum keep the JSON value as given, so an integer still prints
                // without decimals.
                if (printed.min.is_null() || value < printed.min.get<double>()) {
                    printed.min = figure.value;
                }
                if (printed.max.is_null() || value > printed.max.get<double>()) {
                    printed.max = figure.value;
                }
            }
            for (const PageFigureReading::Flag& flag : figure.flags) {
                // The key holds the report name, row and kind, but not part or column, so the same
                // row flagged in two parts of one report shares a single entry.
                const auto flagKey = std::make_tuple(page.report, entry.row, flag.kind);
                auto raised = m_flagAt.find(flagKey);
                if (raised == m_flagAt.end()) {
                    raised = m_flagAt.emplace(flagKey, out.flags.size()).first;
                    out.flags.push_back(PageFlag{page.report, entry.row, flag.kind, {}, ""});
                    m_kept += kKeptEntryBytes + 2 * (StringFootprint(page.report) + StringFootprint(entry.row) +
                                                     StringFootprint(out.flags.back().kind));
                }
                out.flags[raised->second].periods.push_back(number);
                m_kept += kKeptNumberBytes;
                Replace(out.flags[raised->second].lastReason, flag.reason);
            }
        }
    }
    // This period's place in the lists of the periods, and the value of
    // every figure in it (each gets one in Figures).
    m_kept += 2 * kKeptNumberBytes + kKeptNumberBytes * (m_figureCount + m_ownRatios);
}

// The new text is added before the old is subtracted. The subtraction is capped at the current
// count, so the unsigned total cannot wrap below zero.
void PageFigureCollector::Replace(std::string& kept, std::string text)
{
    m_kept += StringFootprint(text);
    m_kept -= std::min(m_kept, StringFootprint(kept));
    kept = std::move(text);
}

const PageFigures& PageFigureCollector::Figures(const Json& document)
{
    const auto summary = document.find("periods_summary");
    const bool summarised = summary != document.end() && summary->is_object();
    // With a summary, every figure's statistics are first cleared, so a figure the summary does
    // not list keeps valued 0 and null mean, minimum and maximum.
    for (size_t r = 0; r < m_figures.reports.size(); ++r) {
        for (size_t f = 0; f < m_figures.reports[r].figures.size(); ++f) {
            PageFigure& figure = m_figures.reports[r].figures[f];
            figure.values.resize(m_figures.periodNumbers.size());
            if (figure.hasOwnRatio) {
                figure.ownRatios.resize(m_figures.periodNumbers.size());
            }
            // A document without a summary (a run killed before writing
            // it) has them from the values printed, as the summary would.
            const Printed& printed = m_printed[r][f];
            figure.valued = summarised ? 0 : printed.valued;
            // Without a summary, a figure with valued 3 and sum 12 gets mean 4; a figure never
            // valued gets null rather than dividing by zero.
            figure.mean = summarised || printed.valued == 0 ? Json() : Json(printed.sum / printed.valued);
            figure.min = summarised ? Json() : printed.min;
            figure.max = summarised ? Json() : printed.max;
        }
    }
    if (!summarised) {
        return m_figures;
    }
    for (const Json& report : ArrayOf(*summary, "reports")) {
        if (!report.is_object()) {
            continue;
        }
        const auto at = m_reportAt.find({TextOf(report, "report"), TextOf(report, "part")});
        // Summary reports and figures that no added period printed have no place here and are
        // skipped.
        if (at == m_reportAt.end()) {
            continue;
        }
        for (const Json& figure : ArrayOf(report, "figures")) {
            if (!figure.is_object()) {
                continue;
            }
            const auto found = m_figureAt.find({at->second, KeyOf(figure)});
            if (found == m_figureAt.end()) {
                continue;
            }
            PageFigure& entry = m_figures.reports[at->second].figures[found->second];
            entry.valued = IntOf(figure, "periods_with_value", 0);
            // The members are taken as the summary gives them, whatever their type, and each is
            // null when missing.
            entry.mean = figure.value("mean", Json());
            entry.min = figure.value("min", Json());
            entry.max = figure.value("max", Json());
        }
    }
    return m_figures;
}
