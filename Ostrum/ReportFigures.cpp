#include "ReportFigures.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

const char* FigureColumnName(FigureColumn column)
{
    switch (column) {
    case FigureColumn::Die:
        return "die";
    case FigureColumn::Total:
        return "total";
    case FigureColumn::Count:
        return "count";
    case FigureColumn::Value:
        break;
    }
    return "value";
}

namespace {

// The units that are quantities of bytes, with the bytes one of them counts.
struct ByteUnit {
    const char* unit;
    uint64_t bytes;
};
const ByteUnit kByteUnits[] = {
    {"MB/s", 1048576},
};

}  // namespace

uint64_t UnitBytes(const std::string& unit)
{
    for (const ByteUnit& entry : kByteUnits) {
        if (unit == entry.unit) {
            return entry.bytes;
        }
    }
    return 0;
}

void ReportFigures::Begin(const std::string& report)
{
    m_report = report;
    m_figures.clear();
}

namespace {

// Why a cell has no number, from where it stands.
void NoteReason(FigureValue& value, const std::string& text, FigureColumn column)
{
    if (value.known || !value.reason.empty()) {
        return;
    }
    if (text == "/") {
        value.reason = column == FigureColumn::Die ? "no per-die counts: the counters follow threads on any CPU"
                                                   : "not computed";
    } else {
        value.reason = "not a number: " + text;
    }
}

}  // namespace

void ReportFigures::Add(const std::string& label, FigureColumn column, int die, const FigureCell& cell,
                        const std::string& unit, int level)
{
    ReportFigure figure;
    figure.row = RowName(label);
    figure.label = label;
    figure.cell = cell.text;
    figure.column = column;
    figure.die = column == FigureColumn::Die ? die : -1;
    figure.level = level;
    figure.text = Trim(cell.text);
    figure.unit = unit;
    figure.value = cell.value;
    NoteReason(figure.value, figure.text, column);
    m_figures.push_back(std::move(figure));
}

void ReportFigures::AddDieShare(const std::string& label, int die, const FigureCell& share,
                                const FigureCell& ownRatio)
{
    Add(label, FigureColumn::Die, die, share, "%");
    ReportFigure& figure = m_figures.back();
    figure.dieRatio = Trim(ownRatio.text);
    figure.dieRatioValue = ownRatio.value;
    NoteReason(figure.dieRatioValue, figure.dieRatio, FigureColumn::Die);
}

void ReportFigures::Flag(size_t index, const FigureFlag& flag)
{
    if (index < m_figures.size()) {
        m_figures[index].flags.push_back(flag);
    }
}

void ReportFigures::MoveToFront(size_t first)
{
    if (first < m_figures.size()) {
        std::rotate(m_figures.begin(), m_figures.begin() + static_cast<std::ptrdiff_t>(first), m_figures.end());
    }
}

std::string ReportFigures::Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    const size_t last = text.find_last_not_of(" \n");
    return text.substr(first, last - first + 1);
}

std::string ReportFigures::RowName(const std::string& label)
{
    // Every figure of every period is named so: read in place, made in one
    // buffer.
    const size_t first = label.find_first_not_of(' ');
    if (first == std::string::npos) {
        return std::string();
    }
    // The span Trim keeps, counted as Trim counts it.
    const size_t count = std::min(label.find_last_not_of(" \n") - first + 1, label.size() - first);
    std::string name;
    name.reserve(count);
    bool space = false;
    for (size_t at = first; at < first + count; ++at) {
        const char c = label[at];
        if (c == ' ') {
            space = true;
            continue;
        }
        if (space && !name.empty()) {
            name += ' ';
        }
        space = false;
        name += c;
    }
    while (!name.empty() && (name.back() == ':' || name.back() == ' ')) {
        name.pop_back();
    }
    return name;
}

namespace {

bool AllDigits(const std::string& text)
{
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The number a cell prints: `digits` is the text without its suffix, as it
// was just formatted. A NaN or an infinity has none, with the reason.
FigureValue PrintedValue(const std::string& digits)
{
    FigureValue value;
    if (digits.find("nan") != std::string::npos) {
        value.reason = "zero divided by zero: neither the figure nor its reference was counted";
        return value;
    }
    if (digits.find("inf") != std::string::npos) {
        value.reason = "divided by zero: the reference count is 0";
        return value;
    }
    if (AllDigits(digits)) {
        errno = 0;
        const unsigned long long whole = std::strtoull(digits.c_str(), nullptr, 10);
        if (errno == 0) {
            value.known = true;
            value.whole = true;
            value.integer = whole;
            value.number = static_cast<double>(whole);
            value.numberText = digits;
            return value;
        }
    }
    // from_chars reads the digits as strtod does (the nearest double),
    // without the locale; a text it stops short in has no number.
    double number = 0;
    const char* first = digits.data();
    const char* last = first + digits.size();
    const auto read = std::from_chars(first, last, number);
    if (digits.empty() || read.ec != std::errc() || read.ptr != last) {
        return value;  // the reason is given where the cell is placed
    }
    value.known = true;
    value.number = number;
    value.numberText = digits;
    return value;
}

}  // namespace

std::string FixedText(double value, int decimals, size_t kept)
{
    // Every cell of every period: to_chars gives printf's digits, exact and
    // rounded alike, without its format parsing.
    char text[400];
    const auto made = decimals >= 0 && decimals <= 20
                          ? std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals)
                          : std::to_chars_result{text, std::errc::value_too_large};
    if (made.ec == std::errc()) {
        return std::string(text, std::min(static_cast<size_t>(made.ptr - text), kept));
    }
    std::snprintf(text, std::min(kept + 1, sizeof(text)), "%.*f", decimals, value);
    return text;
}

FigureCell FixedCell(double value, int decimals, const std::string& suffix)
{
    FigureCell cell;
    if (value != value) {
        cell.text = "nan" + suffix;
    } else {
        // As a 64-byte printf buffer held it.
        cell.text = FixedText(value + 0.0, decimals, 63);
        cell.text += suffix;
    }
    cell.value = PrintedValue(cell.text.substr(0, cell.text.size() - suffix.size()));
    return cell;
}

FigureCell PercentCell(double value, double total)
{
    // value / total first, as every ratio of the reports is computed.
    return FixedCell(value / total * 100, 2, "%");
}

FigureCell CountCell(uint64_t count)
{
    FigureCell cell;
    cell.text = std::to_string(count);
    cell.value.known = true;
    cell.value.whole = true;
    cell.value.integer = count;
    cell.value.number = static_cast<double>(count);
    cell.value.numberText = cell.text;
    return cell;
}

FigureCell BlankCell()
{
    FigureCell cell;
    cell.text = "/";
    return cell;
}

ReportFigure OwnRatioOf(const ReportFigure& share)
{
    ReportFigure own = share;
    own.text = share.dieRatio;
    own.value = share.dieRatioValue;
    own.dieRatio.clear();
    own.dieRatioValue = FigureValue();
    return own;
}
