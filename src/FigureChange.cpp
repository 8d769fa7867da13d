/*
 * Computes how one figure changed from a base run and turns that into one word: unknown, same,
 * noise, up, down, up-large or down-large.
 */
#include "FigureChange.h"

#include <cmath>

FigureChange ChangeFromBase(std::optional<double> baseValue, std::optional<double> baseMin,
                            std::optional<double> baseMax, std::optional<double> value, std::optional<double> min,
                            std::optional<double> max)
{
    FigureChange out;
    if (!baseValue || !value) {
        return out;
    }
    out.change = *value - *baseValue;
    // A zero base gives no percent. Dividing by the absolute base keeps the sign of the change, so
    // a base of -10 going to -8 reads +20 %.
    if (*baseValue != 0) {
        out.changePercent = *out.change / std::fabs(*baseValue) * 100.0;
    }
    if (baseMin && baseMax && min && max) {
        // The two spreads overlap when each one's minimum is at most the other's maximum.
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
    // With no percent (a zero base), any change counts as large.
    const bool large = !figure.changePercent || std::fabs(*figure.changePercent) >= kLargeChangePercent;
    return std::string(*figure.change > 0 ? "up" : "down") + (large ? "-large" : "");
}
