#include "FigureChange.h"

#include <cmath>

const char kChangeStyle[] =
    ".up{background:#e3eefa}.up-large{background:#9cc3ee}"
    ".down{background:#fbeadb}.down-large{background:#f2b27c}"
    "td.noise{background:#f0f0f0;color:#666}td.same{color:#666}td.unknown{color:#05a}"
    "td.changed{background:#fff2b3}";

FigureChange ChangeFromBase(std::optional<double> baseValue, std::optional<double> baseMin,
                            std::optional<double> baseMax, std::optional<double> value, std::optional<double> min,
                            std::optional<double> max)
{
    FigureChange out;
    if (!baseValue || !value) {
        return out;
    }
    out.change = *value - *baseValue;
    if (*baseValue != 0) {
        out.changePercent = *out.change / std::fabs(*baseValue) * 100.0;
    }
    if (baseMin && baseMax && min && max) {
        out.withinSpread = *min <= *baseMax && *baseMin <= *max;
    }
    return out;
}

std::string ChangeReading(const FigureChange& figure)
{
    if (!figure.change) {
        return "unknown";
    }
    if (*figure.change == 0) {
        return "same";
    }
    if (figure.withinSpread) {
        return "noise";
    }
    const bool large = !figure.changePercent || std::fabs(*figure.changePercent) >= kLargeChangePercent;
    return std::string(*figure.change > 0 ? "up" : "down") + (large ? "-large" : "");
}
