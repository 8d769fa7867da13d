/*
 * Tests how wanted tracepoints are split into present and missing against the kernel's event list.
 * That list is read from a tracing directory under QUENDAR_SYSROOT or, failing that, from perf
 * list output. When no list can be read, the choice is marked unknown and keeps every wanted name.
 * The last test checks how the kept names become perf -e options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScopedEnv.h"
#include "TempDir.h"
#include "Tracepoints.h"

namespace {

const std::vector<std::string> kWanted = {"sched:sched_stat_sleep", "sched:sched_switch", "sched:sched_process_exit"};

TEST(TracepointsTest, KeepsOnlyWhatTheKernelHas)
{
    struct Case {
        std::string events;
        std::vector<std::string> present;
        std::vector<std::string> missing;
    };
    // A line matches only when the whole name is equal after trailing blanks and \r are stripped,
    // so sched_switch_extra does not stand for sched_switch. Unwanted events such as
    // sched_stat_runtime are ignored.
    const Case cases[] = {
        {"sched:sched_stat_sleep\nsched:sched_switch\nsched:sched_process_exit\n", kWanted, {}},
        {"sched:sched_switch\nsched:sched_process_exit\nsched:sched_stat_runtime\n",
         {"sched:sched_switch", "sched:sched_process_exit"},
         {"sched:sched_stat_sleep"}},
        // A name that only begins like a wanted one is another tracepoint.
        {"sched:sched_switch_extra\r\nsched:sched_process_exit \n",
         {"sched:sched_process_exit"},
         {"sched:sched_stat_sleep", "sched:sched_switch"}},
        {"irq:irq_handler_entry\n", {}, kWanted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        // present and missing follow kWanted's order.
        const TracepointChoice choice = ChooseTracepoints(kWanted, c.events, true);
        EXPECT_TRUE(choice.known);
        EXPECT_EQ(choice.present, c.present);
        EXPECT_EQ(choice.missing, c.missing);
    }
}

TEST(TracepointsTest, UnknownKernelKeepsEveryTracepoint)
{
    // With the kernel unknown, nothing is reported missing, so every wanted tracepoint is still
    // requested.
    const TracepointChoice choice = ChooseTracepoints(kWanted, "", false);
    EXPECT_FALSE(choice.known);
    EXPECT_EQ(choice.present, kWanted);
    EXPECT_TRUE(choice.missing.empty());
}

TEST(TracepointsTest, ReadsTheMachineTracingDirectory)
{
    struct Case {
        std::string file;  // relative to the machine root; empty: no file
        bool known;
        std::vector<std::string> missing;
    };
    // Both the tracing and the debug/tracing locations are read; with neither present, the kernel
    // counts as unknown.
    const Case cases[] = {
        {"sys/kernel/tracing/available_events", true, {"sched:sched_stat_sleep"}},
        {"sys/kernel/debug/tracing/available_events", true, {"sched:sched_stat_sleep"}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir root;
        root.Write("placeholder", "");
        if (!c.file.empty()) {
            root.Write(c.file, "sched:sched_switch\nsched:sched_process_exit\n");
        }
        ScopedEnv env("QUENDAR_SYSROOT", root.Path());
        const TracepointChoice choice = ChooseMachineTracepoints(kWanted);
        EXPECT_EQ(choice.known, c.known);
        EXPECT_EQ(choice.missing, c.missing);
    }
}

TEST(TracepointsTest, ReadsPerfsListing)
{
    const std::string listing =
        "\n"
        "  sched:sched_process_exit                           [Tracepoint event]\n"
        "  sched:sched_switch                                 [Tracepoint event]\n"
        "  sched:sched_switch_extra                           [Tracepoint event]\n"
        "  cpu-clock                                          [Software event]\n";
    // Only [Tracepoint event] lines count. The listing's order does not matter: process_exit comes
    // first there but second in present.
    const TracepointChoice choice = ChooseTracepointsFromPerfList(kWanted, listing);
    EXPECT_TRUE(choice.known);
    EXPECT_EQ(choice.present, (std::vector<std::string>{"sched:sched_switch", "sched:sched_process_exit"}));
    EXPECT_EQ(choice.missing, (std::vector<std::string>{"sched:sched_stat_sleep"}));
    // perf that lists no tracepoint (it cannot read them either) knows nothing.
    EXPECT_FALSE(ChooseTracepointsFromPerfList(kWanted, "  cpu-clock   [Software event]\n").known);
    // Empty perf output is unknown too, so all wanted names are kept.
    EXPECT_EQ(ChooseTracepointsFromPerfList(kWanted, "").present, kWanted);
}

TEST(TracepointsTest, AsksPerfOnlyWhenTheTracingDirectoryIsUnreadable)
{
    const std::string listing = "  sched:sched_switch   [Tracepoint event]\n";
    int asked = 0;
    // The lambda counts its calls so that the test can see whether perf was asked.
    const auto perfList = [&asked, &listing] {
        ++asked;
        return listing;
    };
    for (bool withFile : {true, false}) {
        SCOPED_TRACE(withFile);
        TempDir root;
        root.Write("placeholder", "");
        if (withFile) {
            root.Write("sys/kernel/tracing/available_events", "sched:sched_switch\nsched:sched_process_exit\n");
        }
        ScopedEnv env("QUENDAR_SYSROOT", root.Path());
        asked = 0;
        const TracepointChoice choice = ChooseMachineTracepoints(kWanted, perfList);
        EXPECT_TRUE(choice.known);
        EXPECT_EQ(asked, withFile ? 0 : 1);
        // From the file, both listed tracepoints are present; from perf's one-line listing, only
        // sched_switch.
        EXPECT_EQ(choice.present.size(), withFile ? 2u : 1u);
    }
}

TEST(TracepointsTest, PerfOptions)
{
    // Each name gets its own -e, joined by single spaces; no names give an empty string.
    EXPECT_EQ(TracepointOptions({}), "");
    EXPECT_EQ(TracepointOptions({"sched:sched_switch"}), "-e sched:sched_switch");
    EXPECT_EQ(TracepointOptions({"a:b", "c:d"}), "-e a:b -e c:d");
}

}  // namespace
