/*
 * Builds the Prometheus text for one BIOS reading. Each attribute in force becomes a labelled
 * gauge of 1, alongside a count. The staged state adds a pending-reboot gauge and, when the staged
 * settings are named, their count and one labelled gauge each. The firmware version and how and
 * when the BIOS was read close the set. BiosMetrics fills a single PrometheusText through two
 * helpers in a fixed order, declaring each metric before its first sample.
 */
#include "BiosMetrics.h"

const char kBiosMetricsFile[] = "quendar_brevane";

namespace {

const char* const kAttribute = "quendar_bios_attribute";
const char* const kAttributes = "quendar_bios_attributes";
const char* const kStagedSettings = "quendar_bios_staged_settings";
const char* const kStagedSetting = "quendar_bios_staged_setting";
const char* const kPendingReboot = "quendar_bios_pending_reboot";
const char* const kFirmware = "quendar_bios_firmware_info";
const char* const kReadingTime = "quendar_bios_reading_timestamp_seconds";
const char* const kReading = "quendar_bios_reading_info";

void AddAttributes(PrometheusText& metrics, const BiosReading& reading)
{
    metrics.Declare(kAttribute, MetricKind::Gauge, "A BIOS attribute in force with its value (always 1)");
    metrics.Declare(kAttributes, MetricKind::Gauge, "The number of BIOS attributes in force");
    for (const auto& attribute : reading.attributes) {
        metrics.Add(kAttribute, {{"name", attribute.first}, {"value", attribute.second}}, 1);
    }
    // The count is the vector's length, so duplicate names in the reading each count. With no
    // attributes the declarations still go out and the count is 0.
    metrics.Add(kAttributes, static_cast<double>(reading.attributes.size()));
}

void AddStaged(PrometheusText& metrics, const BiosReading& reading)
{
    const Brevane::StagedReading& staged = reading.staged;
    // A tool that did not answer about staged settings gets no staged series at all, not even
    // pending_reboot 0, so a missing answer is never written as nothing pending.
    if (!staged.answered) {
        return;
    }
    metrics.Declare(kPendingReboot, MetricKind::Gauge,
                    "1 when BIOS settings wait for the next restart (in-band: the kernel's pending_reboot), else 0");
    metrics.Add(kPendingReboot, staged.waiting ? 1 : 0);
    // In-band the answer names no settings, so only the flag goes out and no count of 0 is made
    // up.
    if (!staged.named) {
        return;
    }
    metrics.Declare(kStagedSettings, MetricKind::Gauge,
                    "The number of BIOS settings staged at the BMC for the next restart");
    metrics.Declare(kStagedSetting, MetricKind::Gauge,
                    "A BIOS setting staged at the BMC for the next restart, with its staged value (always 1)");
    metrics.Add(kStagedSettings, static_cast<double>(staged.settings.size()));
    for (const auto& setting : staged.settings) {
        metrics.Add(kStagedSetting, {{"name", setting.name}, {"value", setting.staged}}, 1);
    }
}

}  // namespace

PrometheusText BiosMetrics(const BiosReading& reading)
{
    PrometheusText metrics;
    AddAttributes(metrics, reading);
    AddStaged(metrics, reading);
    // An empty version writes neither the declaration nor a sample.
    if (!reading.firmwareVersion.empty()) {
        metrics.Declare(kFirmware, MetricKind::Info, "The BIOS (firmware) version");
        metrics.Add(kFirmware, {{"version", reading.firmwareVersion}}, 1);
    }
    metrics.Declare(kReadingTime, MetricKind::Gauge, "When the BIOS was read, in seconds since the epoch");
    metrics.Add(kReadingTime, reading.readingEpochSeconds);
    metrics.Declare(kReading, MetricKind::Info,
                    "How the BIOS was read: in-band on this machine, or through the BMC at the address given");
    // The bmc label is empty for an in-band reading, and the through label is derived from that
    // emptiness alone.
    metrics.Add(kReading,
                {{"through", reading.bmc.empty() ? "in-band" : "bmc"}, {"bmc", reading.bmc}}, 1);
    return metrics;
}
