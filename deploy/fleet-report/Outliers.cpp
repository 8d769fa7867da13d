/*
 * Median helpers and a median-absolute-deviation test that marks values lying far from the group's
 * median.
 */
#include "Outliers.h"

#include <algorithm>
#include <cmath>

namespace {

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // An even count takes the midpoint: 10, 11, 12, 30 gives (11 + 12) / 2 = 11.5. The callers
    // here never pass an empty vector.
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace

std::optional<double> MedianOf(const std::vector<std::optional<double>>& values)
{
    std::vector<double> present;
    for (const auto& value : values) {
        if (value) {
            present.push_back(*value);
        }
    }
    if (present.empty()) {
        return std::nullopt;
    }
    return Median(present);
}

std::vector<bool> MarkOutliers(const std::vector<std::optional<double>>& values)
{
    std::vector<bool> marks(values.size(), false);
    std::vector<double> present;
    for (const auto& value : values) {
        if (value) {
            present.push_back(*value);
        }
    }
    if (present.size() < kOutlierMinHosts) {
        return marks;
    }
    const double median = Median(present);
    std::vector<double> deviations;
    for (const double value : present) {
        deviations.push_back(std::fabs(value - median));
    }
    // For 10, 11, 12, 30 the deviations from 11.5 are 1.5, 0.5, 0.5 and 18.5, whose median is 1.0.
    const double mad = Median(deviations);
    for (size_t i = 0; i < values.size(); ++i) {
        if (!values[i]) {
            continue;
        }
        const double away = std::fabs(*values[i] - median);
        // Both tests must hold, so a near-zero spread alone cannot mark a value whose distance
        // from the median is small against the median itself.
        marks[i] = away > kOutlierMads * mad && away > kOutlierMinChange * std::fabs(median);
    }
    return marks;
}
