#include "ReportFigures.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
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

void ReportFigures::Add(const std::string& label, FigureColumn column, int die, const std::string& text,
                        const std::string& unit, int level)
{
    ReportFigure figure;
    figure.row = RowName(label);
    figure.label = label;
    figure.cell = text;
    figure.column = column;
    figure.die = column == FigureColumn::Die ? die : -1;
    figure.level = level;
    figure.text = Trim(text);
    figure.unit = unit;
    m_figures.push_back(std::move(figure));
}

void ReportFigures::AddDieShare(const std::string& label, int die, const std::string& shareText,
                                const std::string& ownRatioText)
{
    Add(label, FigureColumn::Die, die, shareText, "%");
    m_figures.back().dieRatio = Trim(ownRatioText);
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
    std::string name;
    bool space = false;
    for (const char c : Trim(label)) {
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

}  // namespace

FigureValue ValueOf(const ReportFigure& figure)
{
    FigureValue value;
    std::string text = figure.text;
    if (!text.empty() && text.back() == '%') {
        text.pop_back();
    }
    if (text == "/") {
        value.reason = figure.column == FigureColumn::Die
                           ? "no per-die counts: the counters follow threads on any CPU"
                           : "not computed";
        return value;
    }
    if (text.find("nan") != std::string::npos) {
        value.reason = "zero divided by zero: neither the figure nor its reference was counted";
        return value;
    }
    if (text.find("inf") != std::string::npos) {
        value.reason = "divided by zero: the reference count is 0";
        return value;
    }
    if (AllDigits(text)) {
        errno = 0;
        const unsigned long long whole = std::strtoull(text.c_str(), nullptr, 10);
        if (errno == 0) {
            value.known = true;
            value.whole = true;
            value.integer = whole;
            value.number = static_cast<double>(whole);
            value.numberText = text;
            return value;
        }
    }
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || end == nullptr || *end != '\0') {
        value.reason = "not a number: " + figure.text;
        return value;
    }
    value.known = true;
    value.number = number;
    value.numberText = text;
    return value;
}

ReportFigure OwnRatioOf(const ReportFigure& share)
{
    ReportFigure own = share;
    own.text = share.dieRatio;
    own.dieRatio.clear();
    return own;
}
