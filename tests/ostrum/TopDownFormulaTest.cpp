#include "TopDownFormula.h"

#include "FormulaRatio.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Events A (0x0001), B (0x0002), C (0x0003) and Z (0x0004, never counted);
// constants Slots = 4 and Half = 0.5.
const TopDownDesc kEvents = {{"A", 0x1}, {"B", 0x2}, {"C", 0x3}, {"Z", 0x4}};
const TopDownConstants kConstants = {{"Slots", 4}, {"Half", 0.5}};

struct FormulaCase {
    const char* name;
    const char* text;
    double a, b, c;  // the counts of A, B, C
    TopDownModel metrics;
    double expected;  // compared bit for bit in meaning: NaN with NaN, inf with inf
};

class TopDownFormulaValue : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(TopDownFormulaValue, IsWhatCxxComputes)
{
    const FormulaCase& c = GetParam();
    const TopDownModel counts = {{"0x0001", c.a}, {"0x0002", c.b}, {"0x0003", c.c}};
    TopDownModel model = c.metrics;
    const double value = TopDownFormula(c.text, kConstants, kEvents).Evaluate(counts, model);
    if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(value)) << value;
    } else {
        EXPECT_EQ(value, c.expected);
        EXPECT_EQ(std::signbit(value), std::signbit(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, TopDownFormulaValue,
    ::testing::Values(
        FormulaCase{"count", "A", 3, 0, 0, {}, 3},
        FormulaCase{"constant", "A / (Slots * B)", 8, 2, 0, {}, 1},
        FormulaCase{"number", "1 - A", 0.25, 0, 0, {}, 0.75},
        FormulaCase{"decimal_number", "A * 0.5", 3, 0, 0, {}, 1.5},
        FormulaCase{"metric", "{x} * Half", 0, 0, 0, {{"x", 3}}, 1.5},
        // * and / before + and -
        FormulaCase{"precedence", "A + B * C", 1, 2, 3, {}, 7},
        FormulaCase{"parentheses", "(A + B) * C", 1, 2, 3, {}, 9},
        // left-associative: (A - B) - C and (A / B) * C
        FormulaCase{"subtraction_left_to_right", "A - B - C", 10, 4, 3, {}, 3},
        FormulaCase{"division_then_product", "A / B * C", 1, 3, 3, {}, 1.0 / 3 * 3},
        FormulaCase{"division_left_to_right", "A / B / C", 12, 3, 2, {}, 2},
        // the same rounding as C++: 0.1 + 0.2 - 0.3 is not 0
        FormulaCase{"rounding_as_cxx", "A + B - C", 0.1, 0.2, 0.3, {}, 0.1 + 0.2 - 0.3},
        // division by zero
        FormulaCase{"positive_over_zero", "A / B", 1, 0, 0, {}, kInf},
        FormulaCase{"negative_over_zero", "{x} / B", 0, 0, 0, {{"x", -1}}, -kInf},
        FormulaCase{"zero_over_zero", "A / B", 0, 0, 0, {}, kNan},
        FormulaCase{"inf_times_zero", "A / B * C", 1, 0, 0, {}, kNan},
        // NaN goes through everything after it
        FormulaCase{"nan_propagates", "{n} * 0 + 1", 0, 0, 0, {{"n", kNan}}, kNan},
        FormulaCase{"nan_minus_nan", "{n} - {n}", 0, 0, 0, {{"n", kNan}}, kNan},
        // negative intermediates are kept: no clamp inside a formula
        FormulaCase{"negative_kept", "(B - A) * C", 5, 1, 2, {}, -8},
        FormulaCase{"negative_metric_used", "{x} + A", 1, 0, 0, {{"x", -0.5}}, 0.5},
        // a zero reached through a negative factor keeps its sign, as in C++
        FormulaCase{"negative_zero", "{x} * A", 0, 0, 0, {{"x", -1}}, -0.0},
        // an event without a count reads 0
        FormulaCase{"uncounted_event", "Z + A", 2, 0, 0, {}, 2},
        FormulaCase{"spaces_ignored", "  A*B  ", 2, 3, 0, {}, 6}),
    [](const ::testing::TestParamInfo<FormulaCase>& info) { return std::string(info.param.name); });

TEST(TopDownFormulaMetric, NeverWrittenReadsZeroAndIsAddedToTheModel)
{
    TopDownModel model;
    EXPECT_EQ(TopDownFormula("{later} + 1", kConstants, kEvents).Evaluate({}, model), 1);
    ASSERT_EQ(model.count("later"), 1u);
    EXPECT_EQ(model["later"], 0);
}

TEST(TopDownFormulaMetric, NamesWithSpacesAndEventNamesAreMetricsInBraces)
{
    // {A} is the metric A, not the count of event A
    TopDownModel model = {{"Exe Ports Util", 0.25}, {"A", 10}};
    const TopDownModel counts = {{"0x0001", 1}};
    EXPECT_EQ(TopDownFormula("{Exe Ports Util} + {A} - A", kConstants, kEvents).Evaluate(counts, model), 9.25);
}

TEST(TopDownFormulaMetric, CountsComeFromTheCopyNotFromTheModel)
{
    // the model map holds a newer value under the raw key; the formula reads the copy
    TopDownModel model = {{"0x0001", 100}};
    const TopDownModel counts = {{"0x0001", 5}};
    EXPECT_EQ(TopDownFormula("A", kConstants, kEvents).Evaluate(counts, model), 5);
}

class TopDownFormulaRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(TopDownFormulaRefused, ThrowsNamingTheFormula)
{
    try {
        TopDownFormula(GetParam(), kConstants, kEvents);
        FAIL() << "accepted: " << GetParam();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam()), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Syntax, TopDownFormulaRefused,
                         ::testing::Values("Unknown / A", "A +", "", "(A + B", "A + B)", "A B", "{} + A", "{x + A",
                                           "A % B", "-A"));

// The table reports' formulas over names: the names a, b, [c d] (a name with
// a blank) and the sum {ab} = a + b.
const FormulaNames kNames = {"a", "b", "c d"};
const FormulaSums kSums = {{"ab", "a + b"}, {"abc", "{ab} + [c d]"}};

struct WholeCase {
    const char* name;
    const char* text;
    uint64_t a, b, c;
    uint64_t expected;  // the 64-bit sum, wrapped around
};

class ReportFormulaWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(ReportFormulaWhole, SumsCountsOn64BitIntegers)
{
    const WholeCase& c = GetParam();
    const uint64_t counts[] = {c.a, c.b, c.c};
    const TopDownFormula formula(c.text, kNames, FormulaArithmetic::Whole, kSums);
    EXPECT_EQ(formula.EvaluateWhole([&counts](size_t name) { return counts[name]; }), c.expected);
}

constexpr uint64_t kBig = (uint64_t{1} << 53) + 1;  // no double holds it

INSTANTIATE_TEST_SUITE_P(
    Counts, ReportFormulaWhole,
    ::testing::Values(
        WholeCase{"sum", "a + b", 2, 3, 0, 5},
        WholeCase{"bracketed_name", "a - [c d]", 7, 0, 2, 5},
        WholeCase{"named_sum", "{ab} - [c d]", 7, 3, 2, 8},
        WholeCase{"named_sum_in_a_sum", "{abc} - a", 1, 2, 4, 6},
        WholeCase{"whole_number", "0 + a - 1", 5, 0, 0, 4},
        // a count a double would round stays exact
        WholeCase{"beyond_double_precision", "a + b", kBig, 2, 0, kBig + 2},
        // a difference below zero wraps around, to be read as signed
        WholeCase{"difference_below_zero", "a - b", 1, 3, 0, static_cast<uint64_t>(int64_t{-2})},
        WholeCase{"parentheses", "a - (b - [c d])", 10, 4, 3, 9},
        // a name read again adds up, and a difference inside a difference
        // turns back to a sum
        WholeCase{"name_read_twice", "a + b + a", 5, 1, 0, 11},
        WholeCase{"nested_differences", "a - (b - (a - [c d]))", 10, 4, 3, 13},
        WholeCase{"names_that_cancel", "{ab} - b - a + 7", kBig, 9, 0, 7},
        WholeCase{"negated_twice_below_zero", "0 - a - a + b", 3, 1, 0, static_cast<uint64_t>(int64_t{-5})},
        WholeCase{"whole_number_subtracted", "a - (2 - b)", 1, 0, 0, static_cast<uint64_t>(int64_t{-1})}),
    [](const ::testing::TestParamInfo<WholeCase>& info) { return std::string(info.param.name); });

// The terms a sum of counts folds into: each name once, with what it is
// multiplied by modulo 2^64, and the whole numbers added up.
TEST(ReportFormulaWhole, FoldsIntoOneTermPerName)
{
    const TopDownFormula formula("a - (b - a) + 5 - [c d] - 2", kNames, FormulaArithmetic::Whole, kSums);
    const TopDownFormula::WholeSum& sum = formula.Terms();
    EXPECT_EQ(sum.constant, 3u);
    ASSERT_EQ(sum.terms.size(), 3u);
    EXPECT_EQ(sum.terms[0].name, 0u);
    EXPECT_EQ(sum.terms[0].coefficient, 2u);
    EXPECT_EQ(sum.terms[1].name, 1u);
    EXPECT_EQ(sum.terms[1].coefficient, static_cast<uint64_t>(int64_t{-1}));
    EXPECT_EQ(sum.terms[2].name, 2u);
    EXPECT_EQ(sum.terms[2].coefficient, static_cast<uint64_t>(int64_t{-1}));
    // counts past the list read 0
    EXPECT_EQ(sum.Of({10, 4, 1}), 2 * 10 - 4 - 1 + 3u);
    EXPECT_EQ(sum.Of({10}), 23u);
    EXPECT_THROW(TopDownFormula("a * b", kNames, FormulaArithmetic::Real).Terms(), std::logic_error);
}

TEST(ReportFormulaReal, ComputesInTheOrderWritten)
{
    // a product then a quotient, as written: another order rounds apart
    const double count = static_cast<double>((uint64_t{1} << 60) + (uint64_t{1} << 8));
    const FormulaNames names = {"count", "bytes"};
    EXPECT_EQ(TopDownFormula("count * bytes / 1024 / 1024", names, FormulaArithmetic::Real).Evaluate({count, 3}),
              count * 3 / 1024 / 1024);
    EXPECT_EQ(TopDownFormula("count * (bytes / 3)", names, FormulaArithmetic::Real).Evaluate({count, 0.1}),
              count * (0.1 / 3));
    EXPECT_NE(count * (0.1 / 3), count * 0.1 / 3);
}

TEST(ReportFormulaWhole, NamesWhatItReadsOnce)
{
    const TopDownFormula formula("[c d] + {ab} - a", kNames, FormulaArithmetic::Whole, kSums);
    EXPECT_EQ(formula.NamesRead(), (std::vector<size_t>{2, 0, 1}));
    EXPECT_EQ(TopDownFormula::SumOf({"x", "y z"}, {false, true})
                  .EvaluateWhole([](size_t name) { return name == 0 ? uint64_t{5} : uint64_t{7}; }),
              static_cast<uint64_t>(int64_t{-2}));
}

class ReportFormulaRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(ReportFormulaRefused, ThrowsNamingTheFormula)
{
    try {
        TopDownFormula(GetParam(), kNames, FormulaArithmetic::Whole, {{"loop", "a + {loop}"}});
        FAIL() << "accepted: " << GetParam();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam()), std::string::npos) << e.what();
    }
}

// products, quotients and fractions would round a count; unknown names and
// sums, and a sum that reads itself, are faults of the description
INSTANTIATE_TEST_SUITE_P(Whole, ReportFormulaRefused,
                         ::testing::Values("a * b", "a / b", "a + 0.5", "c d", "[c] + a", "{nothing} + a", "{loop}",
                                           "[c d", "a +"));

TEST(FormulaRatio, SplitsAtTheOneDivisionOutsideParentheses)
{
    const FormulaRatio ratio("(a + [c d]) / {ab}", kNames, kSums);
    const uint64_t counts[] = {1, 2, 4};
    const auto countOf = [&counts](size_t name) { return counts[name]; };
    EXPECT_EQ(ratio.Hits().EvaluateWhole(countOf), 5u);
    EXPECT_EQ(ratio.Of().EvaluateWhole(countOf), 3u);
    for (const char* text : {"a + b", "a / b / [c d]"}) {
        EXPECT_THROW(FormulaRatio(text, kNames, kSums), std::invalid_argument) << text;
    }
}

TEST(FormulaRatio, RulesOfEveryShare)
{
    EXPECT_EQ(FormulaRatio::NotBelowZero(-5), 0);
    EXPECT_EQ(FormulaRatio::NotBelowZero(5), 5);
    EXPECT_EQ(FormulaRatio::HeldAt(150, 100), 100);
    EXPECT_EQ(FormulaRatio::HeldAt(50, 100), 50);
    // value / total * 100, not value * 100 / total: 1 * 100 / 3 differs
    EXPECT_EQ(FormulaRatio::Percent(1, 3), 1.0 / 3 * 100);
    EXPECT_NE(FormulaRatio::Percent(1, 3), 1.0 * 100 / 3);
    // unguarded: a zero total is inf or nan
    EXPECT_TRUE(std::isinf(FormulaRatio::Percent(1, 0)));
    EXPECT_TRUE(std::isnan(FormulaRatio::Percent(0, 0)));
}

}  // namespace
