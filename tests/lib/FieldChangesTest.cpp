// What changed across any number of runs, as both tools' comparisons show
// it: each run's context against the first's, in one table.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "FieldChanges.h"

namespace {

MachineContext Bios(const char* prefetcher, std::optional<bool> pending)
{
    MachineContext context;
    context.hostName = "lab";
    FirmwareInterface bios;
    bios.device = "quendar-bios";
    bios.pendingReboot = pending;
    bios.attributes = {{"HwPrefetcher", std::string(prefetcher)}};
    context.firmwareInterfaces = {bios};
    return context;
}

// One line per field: "field: a | b | c" with "-" for a value not recorded.
std::string Shown(const std::vector<FieldChange>& changes)
{
    std::string text;
    for (const FieldChange& change : changes) {
        text += change.field + ":";
        for (const auto& value : change.values) {
            text += " " + value.value_or("-");
        }
        text += "\n";
    }
    return text;
}

TEST(FieldChangesTest, EveryRunAgainstTheFirstInOneTable)
{
    const MachineContext before = Bios("Enabled", false);
    const MachineContext after = Bios("Disabled", false);
    const MachineContext pending = Bios("Disabled", true);
    const std::string prefetcher = "firmware_attributes.quendar-bios.attributes.HwPrefetcher";
    const std::string flag = "firmware_attributes.quendar-bios.pending_reboot";
    struct Case {
        const char* what;
        std::vector<const MachineContext*> runs;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"one run", {&before}, ""},
        {"like runs", {&before, &before}, ""},
        {"before and after", {&before, &after}, prefetcher + ": Enabled Disabled\n"},
        // A field that differs in one run only is shown for all, with the
        // first's value where a run does not differ.
        {"three runs", {&before, &after, &pending},
         prefetcher + ": Enabled Disabled Disabled\n" + flag + ": false false true\n"},
        {"a run like the first among them", {&before, &before, &after}, prefetcher + ": Enabled Enabled Disabled\n"},
        // A run without a context is not taken for one like the first.
        {"a run without a context", {&before, nullptr, &after}, prefetcher + ": Enabled - Disabled\n"},
        {"no context in the first run", {nullptr, &before, &after}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Shown(CompareRunContexts(c.runs)), c.shown);
    }
}

TEST(FieldChangesTest, TheTableEscapesEveryTextAndMarksWhatDiffersFromTheFirst)
{
    const std::vector<FieldChange> changes = {{"host_name", {std::string("<a>"), std::nullopt, std::string("<a>")}}};
    EXPECT_EQ(FieldChangeTableHtml("context-changes", changes, {"run 1", "run <2>", "run 3"}),
              "<div class=\"wide\"><table id=\"context-changes\"><tr><th>field</th><th>run 1</th>"
              "<th>run &lt;2&gt;</th><th>run 3</th></tr>\n<tr><th>host_name</th><td>&lt;a&gt;</td>"
              "<td class=\"changed\">not available</td><td>&lt;a&gt;</td></tr>\n</table></div>\n");
    EXPECT_EQ(FieldChangesJson(changes).dump(), R"([{"field":"host_name","values":["<a>",null,"<a>"]}])");
}

}  // namespace
