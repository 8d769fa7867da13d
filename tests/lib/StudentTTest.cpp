// Student's t distribution as the comparisons' intervals use it: quantiles
// against printed tables and closed forms, whole and fractional degrees of
// freedom, and the tail and the quantile as inverses of each other.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "StudentT.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.14159265358979323846;

TEST(StudentTTest, QuantilesAgreeWithTheTables)
{
    struct Case {
        double probability, degreesOfFreedom, t, tolerance;
    };
    const std::vector<Case> cases = {
        // As printed, to three decimals.
        {0.995, 1, 63.657, 5e-4},
        {0.995, 2, 9.925, 5e-4},
        {0.995, 3, 5.841, 5e-4},
        {0.995, 4, 4.604, 5e-4},
        {0.995, 10, 3.169, 5e-4},
        {0.995, 30, 2.750, 5e-4},
        {0.995, 120, 2.617, 5e-4},
        {0.975, 4, 2.776, 5e-4},
        {0.995, 1e6, 2.576, 5e-4},
        {0.995, kInfinity, 2.576, 5e-4},
        // To ten digits, Welch's fractional degrees of freedom among them.
        {0.995, 1.5, 17.8203105145, 1e-8},
        {0.995, 2.5, 7.16372813895, 1e-8},
        {0.995, 4.7, 4.16789204012, 1e-8},
        {0.995, 7.3, 3.45103165562, 1e-8},
        {0.995, 12.25, 3.04322831041, 1e-8},
        {0.995, 30, 2.74999565357, 1e-8},
        {0.9, 3.5, 1.57657660514, 1e-8},
        {0.995, 1e6, 2.57583422011, 1e-8},
        {0.995, kInfinity, 2.57582930355, 1e-8},
        // The lower half mirrors the upper.
        {0.005, 4, -4.60409487135, 1e-8},
        {0.5, 7.3, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(StudentTQuantile(c.probability, c.degreesOfFreedom), c.t, c.tolerance * std::fabs(c.t))
            << "p " << c.probability << ", df " << c.degreesOfFreedom;
    }
}

// One and two degrees of freedom have quantiles in closed form, out to far
// into both tails.
TEST(StudentTTest, QuantilesAgreeWithTheClosedForms)
{
    for (const double p : {1e-9, 0.001, 0.2, 0.6, 0.9, 0.995, 0.999999}) {
        // Written with the smaller tail, which keeps its digits.
        const double cauchy = p < 0.5 ? -1 / std::tan(kPi * p) : 1 / std::tan(kPi * (1 - p));
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p));
        EXPECT_NEAR(StudentTQuantile(p, 1), cauchy, 1e-9 * std::fabs(cauchy)) << p;
        EXPECT_NEAR(StudentTQuantile(p, 2), two, 1e-9 * std::fabs(two)) << p;
    }
}

TEST(StudentTTest, TheQuantileInvertsTheTail)
{
    for (const double df : {0.5, 1.3, 3.7, 25.5, 500.5, 5e4}) {
        for (const double p : {0.6, 0.9, 0.995, 0.99999}) {
            const double t = StudentTQuantile(p, df);
            EXPECT_NEAR(StudentTUpperTail(t, df), 1 - p, 1e-9 * (1 - p)) << "p " << p << ", df " << df;
            EXPECT_NEAR(StudentTUpperTail(-t, df), p, 1e-9 * p) << "p " << p << ", df " << df;
        }
    }
}

TEST(StudentTTest, WhatIsNoDistributionGivesNoNumber)
{
    struct Case {
        double probability, degreesOfFreedom;
    };
    const std::vector<Case> refused = {
        {0, 4}, {1, 4}, {-0.1, 4}, {1.5, 4}, {kNaN, 4}, {0.995, 0}, {0.995, -1}, {0.995, kNaN},
    };
    for (const Case& c : refused) {
        EXPECT_TRUE(std::isnan(StudentTQuantile(c.probability, c.degreesOfFreedom)))
            << "p " << c.probability << ", df " << c.degreesOfFreedom;
    }
    EXPECT_TRUE(std::isnan(StudentTUpperTail(1, 0)));
    EXPECT_TRUE(std::isnan(StudentTUpperTail(kNaN, 4)));
    EXPECT_EQ(StudentTUpperTail(0, 4), 0.5);
    EXPECT_EQ(StudentTUpperTail(kInfinity, 4), 0.0);
    EXPECT_EQ(StudentTUpperTail(-kInfinity, 4), 1.0);
}

}  // namespace
