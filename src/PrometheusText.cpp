/*
 * Builds Prometheus text exposition. Declare registers a family's name, kind and help, and checks
 * the naming rules. Add checks labels, bounds their values, and keeps one sample per distinct
 * label set until kMaxSeries samples are kept across all families. Text writes HELP, TYPE and
 * sample lines for each family that has samples, in m_families order. Misuse throws
 * std::invalid_argument through Refuse, while overflow and duplicate series only raise m_dropped
 * and make Add return false.
 */
#include "PrometheusText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "PrintableText.h"

namespace {

bool IsNameStart(char c, bool colon)
{
    // A colon is allowed only when colon is true, which holds for metric names and not for label
    // names.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':');
}

bool IsNameChar(char c, bool colon)
{
    return IsNameStart(c, colon) || (c >= '0' && c <= '9');
}

bool IsName(const std::string& name, bool colon)
{
    if (name.empty() || !IsNameStart(name[0], colon)) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [colon](char c) { return IsNameChar(c, colon); });
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Printable, and no longer than the bound: cut between characters (never
// inside one of UTF-8's multi-byte sequences), marked with "...".
std::string BoundedLabelValue(const std::string& text)
{
    std::string value = PrintableText(text);
    if (value.size() <= PrometheusText::kMaxLabelValue) {
        return value;
    }
    // The cut moves back while it sits on a UTF-8 continuation byte, so it lands on a character
    // start and the result stays within kMaxLabelValue with the "...".
    size_t cut = PrometheusText::kMaxLabelValue - 3;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return value.substr(0, cut) + "...";
}

// The escapes of the format: a backslash and a line end in HELP text, and
// a double quote too in a label value.
std::string Escaped(const std::string& text, bool quote)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '"' && quote) {
            out += "\\\"";
        } else {
            out += c;
        }
    }
    return out;
}

const char* TypeName(MetricKind kind)
{
    // Every kind other than Counter maps to "gauge", so Info families are written as gauge.
    return kind == MetricKind::Counter ? "counter" : "gauge";
}

[[noreturn]] void Refuse(const std::string& what)
{
    throw std::invalid_argument(what);
}

}  // namespace

bool IsMetricName(const std::string& name)
{
    return IsName(name, true);
}

bool IsLabelName(const std::string& name)
{
    return IsName(name, false);
}

std::string PrometheusNumber(double value)
{
    // NaN and both infinities use the format's spellings. Other values use to_chars' shortest
    // round-trip form, so 0.1 prints as "0.1".
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    char text[64];
    const auto written = std::to_chars(text, text + sizeof(text), value);
    return std::string(text, written.ptr);
}

std::string PrometheusLabelValue(const std::string& text)
{
    return Escaped(BoundedLabelValue(text), true);
}

void PrometheusText::Declare(const std::string& name, MetricKind kind, const std::string& help)
{
    if (!IsMetricName(name)) {
        Refuse("not a metric name: \"" + PrintableLine(name) + "\"");
    }
    // A gauge named "x_total" is refused, and so is a counter named "x".
    if ((kind == MetricKind::Counter) != EndsWith(name, "_total")) {
        Refuse(name + ": only a counter's name ends in _total, and every counter's does");
    }
    if (kind == MetricKind::Info && !EndsWith(name, "_info")) {
        Refuse(name + ": an info family's name ends in _info");
    }
    const auto found = m_families.find(name);
    if (found != m_families.end()) {
        // Declaring a family again with the same kind and help is allowed and does nothing.
        if (found->second.kind != kind || found->second.help != help) {
            Refuse(name + " is declared twice, differently");
        }
        return;
    }
    m_families[name] = Family{kind, help, {}, {}};
}

bool PrometheusText::Add(const std::string& name, const MetricLabels& labels, double value)
{
    const auto found = m_families.find(name);
    if (found == m_families.end()) {
        Refuse("no family declared as \"" + PrintableLine(name) + "\"");
    }
    Family& family = found->second;
    if (family.kind == MetricKind::Info && value != 1) {
        Refuse(name + ": an info sample's value is 1");
    }
    Sample sample{{}, value};
    for (const auto& label : labels) {
        // Label names beginning with "__" are refused, even when otherwise valid.
        if (!IsLabelName(label.first) || label.first.compare(0, 2, "__") == 0) {
            Refuse(name + ": not a label name: \"" + PrintableLine(label.first) + "\"");
        }
        for (const auto& before : sample.labels) {
            if (before.first == label.first) {
                Refuse(name + ": label " + label.first + " given twice");
            }
        }
        // Values are bounded here and escaped only when Text writes them.
        sample.labels.emplace_back(label.first, BoundedLabelValue(label.second));
    }
    // The series limit is checked after the labels, so a bad label still throws even when the
    // series limit is reached.
    if (m_series >= kMaxSeries) {
        ++m_dropped;
        return false;
    }
    // One series is one set of labels, whatever their order. The bytes
    // 0 and 1 stand in neither names nor printable values.
    MetricLabels sorted = sample.labels;
    // Sorting makes {b=2,a=1} and {a=1,b=2} build the same key, so the second one is dropped as a
    // duplicate.
    std::sort(sorted.begin(), sorted.end());
    std::string key;
    for (const auto& label : sorted) {
        key += label.first + '\0' + label.second + '\1';
    }
    if (!family.seen.insert(key).second) {
        ++m_dropped;
        return false;
    }
    family.samples.push_back(std::move(sample));
    // m_series counts kept samples across all families, which is what kMaxSeries bounds.
    ++m_series;
    return true;
}

std::string PrometheusText::Text() const
{
    std::string text;
    for (const auto& [name, family] : m_families) {
        // A declared family with no samples writes neither HELP nor TYPE.
        if (family.samples.empty()) {
            continue;
        }
        // The help text is made printable line by line; its newlines are then escaped as \n,
        // keeping HELP on one line.
        text += "# HELP " + name + " " + Escaped(PrintableLines(family.help), false) + "\n";
        text += "# TYPE " + name + " " + TypeName(family.kind) + "\n";
        for (const Sample& sample : family.samples) {
            text += name;
            if (!sample.labels.empty()) {
                text += "{";
                for (size_t i = 0; i < sample.labels.size(); ++i) {
                    // Labels are written in the order given to Add, not in the sorted key order.
                    text += (i == 0 ? "" : ",") + sample.labels[i].first + "=\"" +
                            Escaped(sample.labels[i].second, true) + "\"";
                }
                text += "}";
            }
            text += " " + PrometheusNumber(sample.value) + "\n";
        }
    }
    return text;
}
