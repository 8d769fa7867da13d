/*
 * Tests PrometheusText, which gathers metric families and their samples and renders them in the
 * Prometheus text format, along with its helpers PrometheusLabelValue and PrometheusNumber. A name
 * must be declared before any sample is added under it, and bad names, labels or values throw
 * std::invalid_argument. Add returns false, and counts the sample in Dropped, when it repeats a
 * series or when the series bound is reached. Text sorts families by name and gives each its HELP
 * and TYPE lines once; families with no samples are left out. Label values and help text are
 * escaped and made printable, so hostile input stays on one line; promtool checks the result.
 */
#include "PrometheusText.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "PrintableText.h"
#include "RunCommand.h"
#include "ShellQuote.h"
#include "TempDir.h"

namespace {

// Counts newline bytes. The tests compare this count with two lines per family (HELP and TYPE)
// plus one line per series.
size_t Lines(const std::string& text)
{
    size_t n = 0;
    for (const char c : text) {
        n += c == '\n' ? 1 : 0;
    }
    return n;
}

// The one sample line of a file holding one labelled sample.
std::string SampleLine(const std::string& labelValue)
{
    // Finds the sample line by searching for the name followed by "{". The HELP and TYPE lines
    // have a space after the name, so the search skips them. The returned line has no trailing
    // newline.
    PrometheusText metrics;
    metrics.Declare("quendar_bios_attribute", MetricKind::Gauge, "an attribute");
    metrics.Add("quendar_bios_attribute", {{"name", "x"}, {"value", labelValue}}, 1);
    const std::string text = metrics.Text();
    const size_t start = text.find("quendar_bios_attribute{");
    return text.substr(start, text.find('\n', start) - start);
}

// Expected order: families sorted by name (bios, ostrum, welbrin_cpu, welbrin_task). Within a
// family, samples keep the order they were added ("pidstat" before "perf stat"). Labels keep their
// given order ("version" before "vendor"). The Info kind is written as TYPE gauge, and the family
// never added to does not appear.
TEST(PrometheusText, RendersFamiliesByNameEachWithItsHelpAndTypeOnce)
{
    PrometheusText metrics;
    metrics.Declare("quendar_welbrin_task_succeeded", MetricKind::Gauge, "1 when the task delivered");
    metrics.Declare("quendar_welbrin_cpu_busy_ratio", MetricKind::Gauge, "CPU busy");
    metrics.Declare("quendar_ostrum_periods_total", MetricKind::Counter, "Periods sampled");
    metrics.Declare("quendar_bios_firmware_info", MetricKind::Info, "The firmware");
    metrics.Declare("quendar_welbrin_unused", MetricKind::Gauge, "never added to");
    metrics.Add("quendar_welbrin_task_succeeded", {{"task", "pidstat"}}, 1);
    metrics.Add("quendar_welbrin_cpu_busy_ratio", 0.25);
    metrics.Add("quendar_welbrin_task_succeeded", {{"task", "perf stat"}}, 0);
    metrics.Add("quendar_ostrum_periods_total", 12);
    metrics.Add("quendar_bios_firmware_info", {{"version", "2.1.7"}, {"vendor", "Quendar"}}, 1);
    // Declaring again the same way changes nothing.
    metrics.Declare("quendar_welbrin_cpu_busy_ratio", MetricKind::Gauge, "CPU busy");
    EXPECT_EQ(metrics.Text(),
              "# HELP quendar_bios_firmware_info The firmware\n"
              "# TYPE quendar_bios_firmware_info gauge\n"
              "quendar_bios_firmware_info{version=\"2.1.7\",vendor=\"Quendar\"} 1\n"
              "# HELP quendar_ostrum_periods_total Periods sampled\n"
              "# TYPE quendar_ostrum_periods_total counter\n"
              "quendar_ostrum_periods_total 12\n"
              "# HELP quendar_welbrin_cpu_busy_ratio CPU busy\n"
              "# TYPE quendar_welbrin_cpu_busy_ratio gauge\n"
              "quendar_welbrin_cpu_busy_ratio 0.25\n"
              "# HELP quendar_welbrin_task_succeeded 1 when the task delivered\n"
              "# TYPE quendar_welbrin_task_succeeded gauge\n"
              "quendar_welbrin_task_succeeded{task=\"pidstat\"} 1\n"
              "quendar_welbrin_task_succeeded{task=\"perf stat\"} 0\n");
    // Series counts the five samples, not the four families shown or the five declared.
    EXPECT_EQ(metrics.Series(), 5u);
    // A collector with nothing declared renders as the empty string.
    EXPECT_EQ(PrometheusText().Text(), "");
}

// Taken names use ASCII letters, digits, underscore and colon, and never start with a digit. A
// Counter must end in "_total" and an Info in "_info", and a Gauge may not end in "_total". The
// UTF-8 letters in the é case are refused.
TEST(PrometheusText, RefusesNamesPrometheusWouldNotTake)
{
    const struct {
        const char* name;
        MetricKind kind;
        bool taken;
    } cases[] = {
        {"quendar_welbrin_cpu_busy_ratio", MetricKind::Gauge, true},
        {"quendar:rule_level", MetricKind::Gauge, true},
        {"_leading_underscore", MetricKind::Gauge, true},
        {"", MetricKind::Gauge, false},
        {"9lives", MetricKind::Gauge, false},
        {"quendar-welbrin", MetricKind::Gauge, false},
        {"quendar welbrin", MetricKind::Gauge, false},
        {"quendar_\xc3\xa9t\xc3\xa9", MetricKind::Gauge, false},
        {"quendar_periods_total", MetricKind::Counter, true},
        {"quendar_periods", MetricKind::Counter, false},
        {"quendar_periods_total", MetricKind::Gauge, false},
        {"quendar_bios_firmware_info", MetricKind::Info, true},
        {"quendar_bios_firmware", MetricKind::Info, false},
    };
    for (const auto& c : cases) {
        PrometheusText metrics;
        if (c.taken) {
            EXPECT_NO_THROW(metrics.Declare(c.name, c.kind, "help")) << c.name;
        } else {
            EXPECT_THROW(metrics.Declare(c.name, c.kind, "help"), std::invalid_argument) << c.name;
        }
    }
}

// Each of these throws rather than returning false, so a caller can tell a misuse apart from data
// that was dropped.
TEST(PrometheusText, RefusesWhatOnlyAProgrammingErrorGives)
{
    PrometheusText metrics;
    metrics.Declare("quendar_x", MetricKind::Gauge, "x");
    metrics.Declare("quendar_x_info", MetricKind::Info, "x");
    // Declaring a name again is allowed only with the same kind and help; different help throws.
    EXPECT_THROW(metrics.Declare("quendar_x", MetricKind::Gauge, "another help"), std::invalid_argument);
    EXPECT_THROW(metrics.Add("quendar_undeclared", 1), std::invalid_argument);
    // An Info sample may only have the value 1; here 2 throws.
    EXPECT_THROW(metrics.Add("quendar_x_info", {{"a", "b"}}, 2), std::invalid_argument);
    // Label names may not be empty, start with a digit, hold a dash or a colon, or begin with two
    // underscores.
    const char* const badLabels[] = {"", "1st", "with-dash", "with:colon", "__name__", "__reserved"};
    for (const char* label : badLabels) {
        EXPECT_THROW(metrics.Add("quendar_x", {{label, "v"}}, 1), std::invalid_argument) << label;
    }
    // A label name given twice in one sample throws.
    EXPECT_THROW(metrics.Add("quendar_x", {{"a", "1"}, {"a", "2"}}, 1), std::invalid_argument);
    // One leading underscore and capital letters are accepted. The refused adds above never
    // counted, so this is the only series.
    EXPECT_TRUE(metrics.Add("quendar_x", {{"_private", "v"}, {"Socket0", "w"}}, 1));
    EXPECT_EQ(metrics.Series(), 1u);
}

// Label values come from hosts and BMCs: whatever they hold, the line
// stays one line of the format and reads back as printable text.
TEST(PrometheusText, EscapesLabelValuesAndMakesThemPrintable)
{
    const struct {
        const char* what;
        std::string value;
        std::string written;  // between the quotes
    } cases[] = {
        {"plain", "Performance", "Performance"},
        {"backslash", "C:\\BIOS", "C:\\\\BIOS"},
        {"double quote", "row \"7\"", "row \\\"7\\\""},
        {"line end", "a\nb", "a\\\\x0ab"},
        {"carriage return", "a\rb", "a\\\\x0db"},
        {"terminal escape", "\x1b[31mred", "\\\\x1b[31mred"},
        {"byte that is not UTF-8", "v\xff", "v\\\\xff"},
        {"C1 control", "a\xc2\x85", "a\\\\u0085"},
        {"tab kept", "a\tb", "a\tb"},
        {"other scripts kept", "Leistung \xc3\xbc \xe6\x80\xa7\xe8\x83\xbd",
         "Leistung \xc3\xbc \xe6\x80\xa7\xe8\x83\xbd"},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) {
        // The value inside a rendered sample line must match what PrometheusLabelValue returns on
        // its own.
        EXPECT_EQ(SampleLine(c.value), "quendar_bios_attribute{name=\"x\",value=\"" + c.written + "\"} 1") << c.what;
        EXPECT_EQ(PrometheusLabelValue(c.value), c.written) << c.what;
    }
}

// Help text is escaped differently from label values. A backslash is doubled, a newline becomes
// \n, and double quotes stay bare. The escape byte becomes \x1b with its backslash doubled.
TEST(PrometheusText, HelpTextStaysOnItsLine)
{
    PrometheusText metrics;
    metrics.Declare("quendar_x", MetricKind::Gauge, "C:\\path\nsecond line \"quoted\" \x1b[2J");
    metrics.Add("quendar_x", 1);
    EXPECT_EQ(metrics.Text(),
              "# HELP quendar_x C:\\\\path\\nsecond line \"quoted\" \\\\x1b[2J\n"
              "# TYPE quendar_x gauge\n"
              "quendar_x 1\n");
}

// The cut keeps at most kMaxLabelValue bytes including the "..." marker. It drops at most two more
// bytes, so it never splits a UTF-8 character; that is why the lower bound is kMaxLabelValue - 5.
// The kept part must be a byte-for-byte prefix of the input.
TEST(PrometheusText, CutsLongValuesBetweenCharacters)
{
    const struct {
        const char* what;
        std::string value;
    } cases[] = {
        {"one-byte characters", std::string(1000, 'a')},
        {"two-byte characters", [] {
             std::string v;
             for (int i = 0; i < 300; ++i) {
                 v += "\xc3\xa9";
             }
             return v;
         }()},
        {"three-byte characters after one odd byte", [] {
             // The leading one-byte "x" shifts the three-byte characters, so where the cut falls
             // inside a character depends on that shift and not only on the bound.
             std::string v = "x";
             for (int i = 0; i < 200; ++i) {
                 v += "\xe6\x80\xa7";
             }
             return v;
         }()},
    };
    for (const auto& c : cases) {
        const std::string written = PrometheusLabelValue(c.value);
        EXPECT_LE(written.size(), PrometheusText::kMaxLabelValue) << c.what;
        EXPECT_GE(written.size(), PrometheusText::kMaxLabelValue - 5) << c.what;
        EXPECT_EQ(written.substr(written.size() - 3), "...") << c.what;
        EXPECT_TRUE(IsPrintableText(written)) << c.what;
        EXPECT_EQ(c.value.compare(0, written.size() - 3, written, 0, written.size() - 3), 0) << c.what;
    }
    // A value exactly at the bound is kept whole, with no "...".
    EXPECT_EQ(PrometheusLabelValue(std::string(PrometheusText::kMaxLabelValue, 'b')),
              std::string(PrometheusText::kMaxLabelValue, 'b'));
}

// A series is identified by its name and its set of labels, compared after cutting. Reordered
// labels repeat the first series. Two values that differ only in the byte past kMaxLabelValue cut
// to the same text.
TEST(PrometheusText, OneSeriesOnceWhateverTheLabelOrderOrTheCut)
{
    PrometheusText metrics;
    metrics.Declare("quendar_bios_attribute", MetricKind::Gauge, "an attribute");
    EXPECT_TRUE(metrics.Add("quendar_bios_attribute", {{"name", "A"}, {"value", "1"}}, 1));
    EXPECT_FALSE(metrics.Add("quendar_bios_attribute", {{"value", "1"}, {"name", "A"}}, 1));
    // Two values that differ only past the bound become one series.
    const std::string stem(PrometheusText::kMaxLabelValue, 'v');
    EXPECT_TRUE(metrics.Add("quendar_bios_attribute", {{"name", "B"}, {"value", stem + "1"}}, 1));
    EXPECT_FALSE(metrics.Add("quendar_bios_attribute", {{"name", "B"}, {"value", stem + "2"}}, 1));
    // A label that only another series lacks makes another series.
    EXPECT_TRUE(metrics.Add("quendar_bios_attribute", {{"name", "A"}}, 1));
    // Three series kept, two dropped; Text has HELP and TYPE once plus three sample lines.
    EXPECT_EQ(metrics.Series(), 3u);
    EXPECT_EQ(metrics.Dropped(), 2u);
    EXPECT_EQ(Lines(metrics.Text()), 2u + 3u);
}

// The bound covers all families together. kMaxSeries - 1 samples of quendar_a plus one of
// quendar_b fill it, so every later add is refused, whatever its family.
TEST(PrometheusText, HoldsAtMostTheBoundOfSeries)
{
    PrometheusText metrics;
    metrics.Declare("quendar_a", MetricKind::Gauge, "a");
    metrics.Declare("quendar_b", MetricKind::Gauge, "b");
    for (size_t i = 0; i < PrometheusText::kMaxSeries - 1; ++i) {
        ASSERT_TRUE(metrics.Add("quendar_a", {{"i", std::to_string(i)}}, 1));
    }
    EXPECT_TRUE(metrics.Add("quendar_b", 1));
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(metrics.Add("quendar_b", {{"i", std::to_string(i)}}, 1));
    }
    EXPECT_EQ(metrics.Series(), PrometheusText::kMaxSeries);
    EXPECT_EQ(metrics.Dropped(), 5u);
    // Two families give four HELP and TYPE lines, plus one line per series.
    EXPECT_EQ(Lines(metrics.Text()), PrometheusText::kMaxSeries + 4);
}

// NaN and the infinities use Prometheus spellings. Finite values use the shortest decimal that
// reads back to the same double, so 0.1 stays "0.1". The second loop checks that round trip for
// values with no short decimal form.
TEST(PrometheusText, NumbersAsPrometheusSpellsThemAndExactly)
{
    const struct {
        double value;
        const char* written;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "+Inf"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
        {0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {1718000000.125, "1718000000.125"},
        {1e300, "1e+300"},
        {5e-324, "5e-324"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PrometheusNumber(c.value), c.written) << c.written;
    }
    for (const double v : {1.0 / 3, 0.1 + 0.2, 123456.789e-7, 2.0 / 7 * 1e17}) {
        EXPECT_EQ(std::strtod(PrometheusNumber(v).c_str(), nullptr), v) << PrometheusNumber(v);
    }
}

// The parser node_exporter's own tools use takes every file, hostile
// label values and odd numbers included, without a complaint.
TEST(PrometheusText, PromtoolFindsNothingToSay)
{
    // The check needs the promtool binary; without it the test is skipped rather than failed.
    if (RunCommand("command -v promtool").status != 0) {
        GTEST_SKIP() << "promtool is not installed (Debian package prometheus)";
    }
    PrometheusText metrics;
    metrics.Declare("quendar_bios_attribute", MetricKind::Gauge, "A BIOS attribute \"in force\"\nby name");
    metrics.Declare("quendar_ostrum_bandwidth_bytes_per_second", MetricKind::Gauge, "Bandwidth");
    metrics.Declare("quendar_ostrum_periods_total", MetricKind::Counter, "Periods");
    metrics.Declare("quendar_bios_firmware_info", MetricKind::Info, "Firmware");
    // The last value tries to close the label braces and inject a TYPE line that contradicts the
    // declared one; escaping must keep it inside the quotes.
    const char* const hostile[] = {"a\nb", "\"quoted\"", "back\\slash", "\x1b]0;title\x07", "\xff\xfe", "\t", "",
                                   "}\n# TYPE quendar_bios_attribute counter\n"};
    int i = 0;
    for (const char* value : hostile) {
        metrics.Add("quendar_bios_attribute", {{"name", "Attr" + std::to_string(i++)}, {"value", value}}, 1);
    }
    // A 5000-byte value for the "name" label is cut to kMaxLabelValue before it is written.
    metrics.Add("quendar_bios_attribute", {{"name", std::string(5000, 'n')}, {"value", "v"}}, 1);
    const double numbers[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, 1e-300, 6.02214076e23};
    for (const double v : numbers) {
        metrics.Add("quendar_ostrum_bandwidth_bytes_per_second",
                    {{"report", "L3"}, {"row", std::to_string(i++)}, {"die", "0"}, {"socket", "0"}}, v);
    }
    metrics.Add("quendar_ostrum_periods_total", 3);
    metrics.Add("quendar_bios_firmware_info", {{"version", "1.0 (build \"7\")"}}, 1);
    TempDir dir;
    const std::string file = dir.Write("quendar.prom", metrics.Text());
    // The file is fed on standard input through a shell-quoted path, so spaces or quote marks in
    // the temporary path do no harm.
    const CommandResult check = RunCommand("promtool check metrics <" + ShellQuote(file));
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    // promtool prints its findings, so any output at all, even with status 0, fails the test.
    EXPECT_EQ(check.out + check.err, "");
}

}  // namespace
