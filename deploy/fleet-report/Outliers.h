#ifndef FLEET_OUTLIERS_H
#define FLEET_OUTLIERS_H

// Which hosts' figure stands far from the group's: x is an outlier when
//     |x - median| > kOutlierMads * MAD   and   |x - median| > kOutlierMinChange * |median|
// where MAD is the median of |x_i - median| over the hosts that have the
// figure. The MAD makes the rule hold against the outliers themselves (a
// mean and a standard deviation are pulled by them); the minimum change
// keeps a tight group (runs that differ by a hair, a MAD of 0) from
// marking every small difference. At least kOutlierMinHosts hosts must
// have the figure: fewer make no group.

#include <optional>
#include <vector>

constexpr double kOutlierMads = 3.0;
constexpr double kOutlierMinChange = 0.10;
constexpr size_t kOutlierMinHosts = 3;

// One flag per value (false where there is none).
std::vector<bool> MarkOutliers(const std::vector<std::optional<double>>& values);

// The median of the values present (nothing when none is).
std::optional<double> MedianOf(const std::vector<std::optional<double>>& values);

#endif
