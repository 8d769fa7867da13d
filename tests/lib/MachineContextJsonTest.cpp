/*
 * Checks the JSON form of a machine context. Writing then parsing must give back an equal context
 * and the very same text, and members must carry fixed names. Bytes that are not UTF-8 must be
 * replaced so that an ordinary dump cannot throw. Members that are missing or unknown, as other
 * program versions write them, are tolerated, and malformed input is refused with an exact
 * message. Contexts come from ReadMachineContext run against fixture roots or an empty directory,
 * or are built by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Fixtures.h"
#include "MachineContextJson.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

using Json = nlohmann::ordered_json;

// Points the reader at root through QUENDAR_SYSROOT; the value is returned while env is still in
// scope, so the whole read resolves paths under root.
MachineContext ReadAt(const std::string& root)
{
    ScopedEnv env("QUENDAR_SYSROOT", root);
    return ReadMachineContext();
}

// Text from the machine that a file format could mangle.
MachineContext AwkwardContext()
{
    MachineContext context;
    // Quote, backslash, newline, tab and a low control byte each need escaping in JSON text, and
    // each must come back byte for byte.
    context.hostName = "h\"o\\st\n\t\x01";
    context.processorModel = "Intel(R) Xeon(R) \xc3\xa9t\xc3\xa9";  // UTF-8 kept as it is
    // An empty string is a known value, distinct from nullopt, and must stay distinct after the
    // round trip.
    context.kernelCommandLine = "";
    context.numaBalancing = "0";
    // A sysctl with no value keeps its name and is written as null instead of being dropped.
    context.sysctls = {{"vm.swappiness", "60"}, {"kernel.nmi_watchdog", std::nullopt}};
    FirmwareInterface unknownFlag;
    unknownFlag.device = "thinklmi";
    // Attribute names holding quotes and separators, next to an attribute whose value is unknown.
    unknownFlag.attributes = {{"Name \"quoted\"", "a;b"}, {"Unreadable", std::nullopt}};
    FirmwareInterface pending;
    pending.device = "dell-wmi-sysman";
    // pendingReboot is set only here, so both a set and an unset flag are written.
    pending.pendingReboot = true;
    pending.attributes = {{"AcPwrRcvry", "Off"}};
    context.firmwareInterfaces = {unknownFlag, pending};
    return context;
}

TEST(MachineContextJsonTest, RoundTrips)
{
    TempDir empty;
    // Covers read contexts with and without firmware data, an empty read, hand-built awkward text
    // and a default value with nothing set.
    std::vector<std::pair<std::string, MachineContext>> contexts = {
        {"q60-bios-pending", ReadAt(FixtureMachine("q60-bios-pending"))},
        {"q60-bios-before", ReadAt(FixtureMachine("q60-bios-before"))},
        {"other", ReadAt(FixtureMachine("other"))},
        {"empty root", ReadAt(empty.Path())},
        {"awkward text", AwkwardContext()},
        {"default value", MachineContext()},
    };
    for (const auto& named : contexts) {
        const std::string text = MachineContextJsonText(named.second);
        std::string error;
        const std::optional<MachineContext> back = ParseMachineContextJson(text, error);
        ASSERT_TRUE(back.has_value()) << named.first << ": " << error;
        // Equality of the parsed value covers every field, including the nullopt ones.
        EXPECT_TRUE(*back == named.second) << named.first << ": " << text;
        // Writing the parsed value again must reproduce the text exactly, so member order and
        // formatting depend only on the context.
        EXPECT_EQ(MachineContextJsonText(*back), text) << named.first;
    }
}

TEST(MachineContextJsonTest, FieldsHaveTheirDocumentedNames)
{
    const Json json = MachineContextToJson(ReadAt(FixtureMachine("q60-bios-pending")));
    const Json expected = Json::parse(R"({
      "host_name": "lab-q60-07",
      "processor": {"model": "Q60", "cpus": 8},
      "kernel": {"release": "6.6.0-28.0.0.34.oe2403.aarch64",
                 "command_line": "BOOT_IMAGE=/vmlinuz-6.6.0 root=/dev/mapper/root ro iommu.passthrough=1 default_hugepagesz=2M"},
      "cpu_frequency_governor": "performance",
      "smt_control": "notsupported",
      "transparent_hugepage": {"enabled": "madvise", "defrag": "madvise"},
      "numa_balancing": "1",
      "bios": {"vendor": "Quendar", "version": "1.42", "date": "11/02/2026"},
      "sysctls": {
        "kernel.perf_event_paranoid": "2",
        "kernel.perf_event_max_sample_rate": "100000",
        "kernel.nmi_watchdog": "0",
        "kernel.sched_autogroup_enabled": "1",
        "kernel.sched_migration_cost_ns": null,
        "vm.swappiness": "10",
        "vm.zone_reclaim_mode": "0",
        "vm.dirty_ratio": "20",
        "vm.dirty_background_ratio": "10",
        "vm.nr_hugepages": "0"
      },
      "firmware_attributes": [
        {"device": "quendar-bios", "pending_reboot": true,
         "attributes": {"CustomPowerPolicy": "Performance", "HwPrefetcher": "Disabled",
                        "NumaEnable": "Enabled", "PowerLevelOfSocket0": "LEVEL-2"}}
      ]
    })");
    // Compared as plain JSON: the order of members is not part of the format.
    EXPECT_EQ(nlohmann::json::parse(json.dump()), nlohmann::json::parse(expected.dump())) << json.dump(2);

    TempDir empty;
    const Json nothing = MachineContextToJson(ReadAt(empty.Path()));
    // With nothing readable, scalar fields are written as null rather than left out, even inside
    // the processor and bios objects.
    EXPECT_TRUE(nothing["host_name"].is_null());
    EXPECT_TRUE(nothing["processor"]["cpus"].is_null());
    EXPECT_TRUE(nothing["bios"]["date"].is_null());
    // firmware_attributes is an empty array, not null, when no interface was found.
    EXPECT_EQ(nothing["firmware_attributes"], Json::array());
}

TEST(MachineContextJsonTest, BytesThatAreNotUtf8BecomeReplacementCharacters)
{
    MachineContext context;
    // Each stray byte is expected back as one replacement character, so the two bytes here give
    // two; a lead byte whose sequence is cut short gives one, alone as in the device name or with
    // its one continuation byte as in the attribute value.
    context.hostName = std::string("ab\xff\xfe" "c");
    FirmwareInterface bios;
    bios.device = "bios\xc3";
    bios.attributes = {{"Name\x80", "v\xe2\x82"}};
    context.firmwareInterfaces = {bios};
    // Written into a larger document by whoever records the run: an ordinary
    // dump must not throw.
    Json document;
    document["context"] = MachineContextToJson(context);
    std::string text;
    // nlohmann's dump throws on invalid UTF-8 by default, so this passes only if
    // MachineContextToJson has already replaced those bytes.
    ASSERT_NO_THROW(text = document.dump());
    std::string error;
    // Parsing the dumped sub-document shows that the replacements survive a round trip.
    const std::optional<MachineContext> back = ParseMachineContextJson(document["context"].dump(), error);
    ASSERT_TRUE(back.has_value()) << error;
    EXPECT_EQ(back->hostName, std::string("ab\xef\xbf\xbd\xef\xbf\xbd" "c"));
    ASSERT_EQ(back->firmwareInterfaces.size(), 1u);
    EXPECT_EQ(back->firmwareInterfaces[0].device, "bios\xef\xbf\xbd");
    EXPECT_EQ(back->firmwareInterfaces[0].attributes.front().first, "Name\xef\xbf\xbd");
    EXPECT_EQ(back->firmwareInterfaces[0].attributes.front().second, std::string("v\xef\xbf\xbd"));
}

TEST(MachineContextJsonTest, ReadsWhatOtherVersionsWrite)
{
    // Fields missing (an older program) are not available; fields unknown
    // (a newer one) are passed over.
    std::string error;
    // cores_per_die, future_field and vendor_extra are unknown, kernel is null and bios is absent;
    // none of them may fail the parse.
    const std::optional<MachineContext> context = ParseMachineContextJson(
        R"({"host_name": "h", "processor": {"cpus": 4, "cores_per_die": 2}, "kernel": null,
            "future_field": {"x": 1}, "sysctls": {"vm.new_knob": "3"},
            "firmware_attributes": [{"device": "bios", "attributes": {"A": "1"}, "vendor_extra": true}]})",
        error);
    ASSERT_TRUE(context.has_value()) << error;
    EXPECT_EQ(context->hostName, std::string("h"));
    EXPECT_EQ(context->cpuCount, 4);
    EXPECT_FALSE(context->processorModel.has_value());
    // A null object leaves each field inside it unavailable, just as a missing one does.
    EXPECT_FALSE(context->kernelRelease.has_value());
    EXPECT_FALSE(context->biosVendor.has_value());
    EXPECT_EQ(context->sysctls, (std::vector<std::pair<std::string, ContextValue>>{{"vm.new_knob", "3"}}));
    ASSERT_EQ(context->firmwareInterfaces.size(), 1u);
    // An absent pending_reboot parses as unknown, and an unknown flag does not count as a pending
    // change.
    EXPECT_FALSE(context->firmwareInterfaces[0].pendingReboot.has_value());
    EXPECT_FALSE(PendingBiosChanges(*context));
}

TEST(MachineContextJsonTest, RefusesWhatIsNotAContext)
{
    struct Case {
        std::string text;
        std::string error;
    };
    // Each message names the offending member by path, with keys joined by dots and list items by
    // index. A number too large for a signed 64-bit integer gets the same message as text or a
    // fraction. A key holding an escape byte appears escaped in the message.
    const std::vector<Case> cases = {
        {"{", "the machine context is not valid JSON"},
        {"[1, 2]", "the machine context is not a JSON object"},
        {"{\"sysctls\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "the machine context is nested deeper than 64 levels (at byte 75)"},
        {R"({"host_name": 5})", "machine context field host_name is not text or null"},
        {R"({"processor": {"cpus": "8"}})", "machine context field processor.cpus is not a whole number or null"},
        {R"({"processor": {"cpus": 8.5}})", "machine context field processor.cpus is not a whole number or null"},
        {R"({"processor": {"cpus": 18446744073709551615}})",
         "machine context field processor.cpus is not a whole number or null"},
        {R"({"processor": "Q60"})", "machine context field processor is not an object"},
        {R"({"sysctls": ["vm.swappiness"]})", "machine context field sysctls is not an object"},
        {R"({"sysctls": {"vm.swappiness": 60}})", "machine context field sysctls.vm.swappiness is not text or null"},
        {R"({"firmware_attributes": {}})", "machine context field firmware_attributes is not a list"},
        {R"({"firmware_attributes": [{"attributes": {}}]})",
         "machine context field firmware_attributes[0].device is not text"},
        {R"({"firmware_attributes": [{"device": "b", "pending_reboot": 1}]})",
         "machine context field firmware_attributes[0].pending_reboot is not true, false or null"},
        {R"({"firmware_attributes": [{"device": "b", "attributes": {"A\u001b[2J": 1}}]})",
         "machine context field firmware_attributes[0].attributes.A\\x1b[2J is not text or null"},
    };
    // In the depth case the prefix takes bytes 0 to 11, so brackets start at byte 12; the bracket
    // at byte 75 is the 64th, which together with the outer object makes level 65.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseMachineContextJson(c.text, error).has_value()) << c.text;
        // The whole error text is compared, so any change in wording or path format shows here.
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
