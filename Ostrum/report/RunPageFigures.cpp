#include "RunPageFigures.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace {

using Json = nlohmann::ordered_json;

std::string TextOf(const Json& object, const char* key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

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

const Json& ArrayOf(const Json& object, const char* key)
{
    static const Json empty = Json::array();
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? *found : empty;
}

using FigureKey = std::tuple<std::string, std::string, int>;  // row, column, die

FigureKey KeyOf(const Json& figure)
{
    return {TextOf(figure, "row"), TextOf(figure, "column"), IntOf(figure, "die", -1)};
}

// Where the document has no periods_summary (a run killed before its end),
// the mean, minimum and maximum of the values present, as the summary
// would hold them.
void SummariseFromPeriods(PageFigure& figure, const std::vector<Json>& printed)
{
    double sum = 0;
    for (const Json& value : printed) {
        if (!value.is_number()) {
            continue;
        }
        ++figure.valued;
        sum += value.get<double>();
        if (figure.min.is_null() || value.get<double>() < figure.min.get<double>()) {
            figure.min = value;
        }
        if (figure.max.is_null() || value.get<double>() > figure.max.get<double>()) {
            figure.max = value;
        }
    }
    if (figure.valued > 0) {
        figure.mean = sum / figure.valued;
    }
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

bool PageReport::IsTree() const
{
    for (const PageFigure& figure : figures) {
        if (figure.column == "value" && figure.level > 0) {
            return true;
        }
    }
    return false;
}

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

std::string PageNumber(double value)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    }
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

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

PageFigures CollectPageFigures(const Json& document)
{
    PageFigures out;
    std::map<std::pair<std::string, std::string>, size_t> reportAt;
    std::map<std::pair<size_t, FigureKey>, size_t> figureAt;
    std::map<std::tuple<std::string, std::string, std::string>, size_t> flagAt;
    // Every value each figure printed, for a document without a summary.
    std::map<std::pair<size_t, size_t>, std::vector<Json>> printed;
    const Json& periods = ArrayOf(document, "periods");
    double elapsed = 0;
    for (size_t index = 0; index < periods.size(); ++index) {
        const Json& period = periods[index];
        if (!period.is_object()) {
            continue;
        }
        const int number = IntOf(period, "period", static_cast<int>(index));
        out.periodNumbers.push_back(number);
        // The periods follow each other without a gap from the run's start,
        // each as long as its length_s.
        elapsed += NumberOf(period, "length_s").value_or(0);
        out.periodEnds.push_back(elapsed);
        for (const Json& report : ArrayOf(period, "reports")) {
            if (!report.is_object()) {
                continue;
            }
            const auto name = std::make_pair(TextOf(report, "report"), TextOf(report, "part"));
            auto at = reportAt.find(name);
            if (at == reportAt.end()) {
                at = reportAt.emplace(name, out.reports.size()).first;
                out.reports.push_back(PageReport{name.first, name.second, {}});
            }
            PageReport& page = out.reports[at->second];
            for (const Json& figure : ArrayOf(report, "figures")) {
                if (!figure.is_object()) {
                    continue;
                }
                const auto key = std::make_pair(at->second, KeyOf(figure));
                auto found = figureAt.find(key);
                if (found == figureAt.end()) {
                    PageFigure entry;
                    entry.row = TextOf(figure, "row");
                    entry.column = TextOf(figure, "column");
                    entry.die = IntOf(figure, "die", -1);
                    entry.label = TextOf(figure, "label");
                    entry.level = IntOf(figure, "level", -1);
                    entry.unit = TextOf(figure, "unit");
                    entry.unitBytes = static_cast<long long>(NumberOf(figure, "unit_bytes").value_or(0));
                    found = figureAt.emplace(key, page.figures.size()).first;
                    page.figures.push_back(std::move(entry));
                }
                PageFigure& entry = page.figures[found->second];
                const size_t slot = out.periodNumbers.size() - 1;
                entry.values.resize(slot + 1);
                entry.ownRatios.resize(slot + 1);
                entry.values[slot] = NumberOf(figure, "value");
                if (figure.contains("die_ratio")) {
                    entry.hasOwnRatio = true;
                    entry.ownRatios[slot] = NumberOf(figure, "die_ratio");
                }
                const Json value = figure.value("value", Json());
                entry.last = value.is_number() ? value : Json();
                entry.lastText = TextOf(figure, "text");
                printed[{at->second, found->second}].push_back(value);
                for (const Json& flag : ArrayOf(figure, "flags")) {
                    if (!flag.is_object()) {
                        continue;
                    }
                    const auto flagKey = std::make_tuple(page.report, entry.row, TextOf(flag, "flag"));
                    auto raised = flagAt.find(flagKey);
                    if (raised == flagAt.end()) {
                        raised = flagAt.emplace(flagKey, out.flags.size()).first;
                        out.flags.push_back(PageFlag{page.report, entry.row, TextOf(flag, "flag"), {}, ""});
                    }
                    out.flags[raised->second].periods.push_back(number);
                    out.flags[raised->second].lastReason = TextOf(flag, "reason");
                }
            }
        }
    }
    for (PageReport& report : out.reports) {
        for (PageFigure& figure : report.figures) {
            figure.values.resize(out.periodNumbers.size());
            figure.ownRatios.resize(out.periodNumbers.size());
        }
    }

    const auto summary = document.find("periods_summary");
    if (summary != document.end() && summary->is_object()) {
        for (const Json& report : ArrayOf(*summary, "reports")) {
            if (!report.is_object()) {
                continue;
            }
            const auto at = reportAt.find({TextOf(report, "report"), TextOf(report, "part")});
            if (at == reportAt.end()) {
                continue;
            }
            for (const Json& figure : ArrayOf(report, "figures")) {
                if (!figure.is_object()) {
                    continue;
                }
                const auto found = figureAt.find({at->second, KeyOf(figure)});
                if (found == figureAt.end()) {
                    continue;
                }
                PageFigure& entry = out.reports[at->second].figures[found->second];
                entry.valued = IntOf(figure, "periods_with_value", 0);
                entry.mean = figure.value("mean", Json());
                entry.min = figure.value("min", Json());
                entry.max = figure.value("max", Json());
            }
        }
    } else {
        for (auto& [where, values] : printed) {
            SummariseFromPeriods(out.reports[where.first].figures[where.second], values);
        }
    }
    return out;
}
