/*
 * Builds the HTML page of one run from its document and its periods. Each period is read into a
 * PagePeriodReading (figures, multiplexing, own cost, one entry per event) and folded into a
 * RunPageSummary. The summary keeps only running totals, the per-period own cost and one
 * EventShare per distinct event, and counts what it keeps in m_kept. Periods may be added one at a
 * time as they are read, with PageText called after the last. RunPageText feeds the periods the
 * document itself holds. PagePeriod shrinks a period by replacing per-CPU arrays with the lowest
 * share, which LowestCpuShare reads back unchanged.
 */
#include "RunPage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "HtmlText.h"
#include "JsonLimits.h"
#include "MachineContext.h"
#include "MachineContextJson.h"
#include "RunPageFigures.h"
#include "RunPageViews.h"
#include "Text.h"

namespace {

using Json = nlohmann::ordered_json;

// Above this many entries a list (uncore devices, sysctls, BIOS attributes,
// periods of the own cost) is folded under its count; no figure is.
constexpr size_t kFoldAbove = 8;

std::string Escape(const std::string& text)
{
    return HtmlEscape(text);
}

// A field of the document as text: a string as it is, a number or a list
// in JSON, nothing for null.
std::string AsText(const Json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_null()) {
        return "";
    }
    // An indent of -1 dumps on one line, so the list [1,2] shows as "[1,2]". The replace handler
    // substitutes invalid UTF-8 inside the value instead of throwing, so a damaged string cannot
    // stop the page.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Returns a shared static null for a non-object or a missing key. Chained lookups such as
// Field(Field(doc, "tool"), "name") therefore never throw and end in null, which AsText shows as
// empty text.
const Json& Field(const Json& object, const char* key)
{
    static const Json none;
    if (!object.is_object()) {
        return none;
    }
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

std::string Row(const std::string& name, const std::string& value)
{
    // Both name and value are escaped here, so callers pass raw document text and must not escape
    // it first.
    return "<tr><th>" + Escape(name) + "</th><td class=\"wrap\">" + Escape(value) + "</td></tr>\n";
}

std::string Percent(double share)
{
    // The share is a fraction: 0.4567 prints as "45.67 %".
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f %%", share * 100);
    return text;
}

// The items of a list of the document, each as text.
std::string Join(const Json& list, const std::string& separator)
{
    std::vector<std::string> items;
    if (list.is_array()) {
        for (const Json& item : list) {
            items.push_back(AsText(item));
        }
    }
    return Text::Join(items, separator);
}

std::string Folded(size_t count, const std::string& what, const std::string& content)
{
    // The content is inserted as given, so callers escape it first. A list of up to 8 entries is
    // shown as it is; a list of 9 is wrapped in a details element whose summary reads, for
    // example, "9 devices".
    if (count <= kFoldAbove) {
        return content;
    }
    return "<details><summary>" + std::to_string(count) + " " + Escape(what) + "</summary>\n" + content +
           "</details>\n";
}

// periodsShown counts the periods the figures hold, not options.periods, so a stopped run reads
// as, say, "3 of 10".
std::string Parameters(const Json& doc, size_t periodsShown)
{
    const Json& machine = Field(doc, "machine");
    const Json& options = Field(doc, "options");
    std::string out = "<table class=\"facts\">\n";
    out += Row("Tool", AsText(Field(Field(doc, "tool"), "name")) + " " + AsText(Field(Field(doc, "tool"), "version")));
    out += Row("Processor model", AsText(Field(machine, "processor_model")));
    out += Row("Processors, dies, CPUs", AsText(Field(machine, "processors")) + " processors, " +
                                             AsText(Field(machine, "dies")) + " dies, " +
                                             AsText(Field(machine, "cpus")) + " CPUs (" +
                                             AsText(Field(machine, "cpus_per_die")) + " per die)");
    out += Row("CPUs measured", AsText(Field(machine, "cpus_measured")));
    const Json& process = Field(doc, "process");
    if (process.is_object()) {
        // The mere presence of a tid key makes this a thread row, even when its value is null.
        const bool thread = process.contains("tid");
        out += Row(thread ? "Thread" : "Process",
                   AsText(Field(process, thread ? "tid" : "pid")) + ": " + AsText(Field(process, "command")));
    }
    const Json& command = Field(doc, "command");
    if (command.is_object()) {
        std::string end = "still running or not known";
        // exit_status is checked before signal; when neither is a number, the default text stays.
        if (Field(command, "exit_status").is_number()) {
            end = "exited with status " + AsText(Field(command, "exit_status"));
        } else if (Field(command, "signal").is_number()) {
            end = "killed by signal " + AsText(Field(command, "signal"));
        }
        out += Row("Command started (-e)", end);
    }
    out += Row("Reports", Join(Field(options, "modes"), ", "));
    // Only a JSON true counts as complete; a missing field or the string "true" adds the
    // unfinished note.
    const bool complete = Field(doc, "complete") == true;
    out += Row("Periods", std::to_string(periodsShown) + " of " + AsText(Field(options, "periods")) + ", " +
                              AsText(Field(options, "interval_s")) + " s each" +
                              (complete ? "" : " (the run has not finished, or was stopped)"));
    // -1: no CPU list was given, every CPU is measured.
    if (!AsText(Field(options, "cpu")).empty() && AsText(Field(options, "cpu")) != "-1") {
        out += Row("CPU list (-c)", AsText(Field(options, "cpu")));
    }
    if (!AsText(Field(options, "keyword")).empty()) {
        out += Row("Keyword", AsText(Field(options, "keyword")));
    }
    const Json& privileges = Field(options, "privileges");
    if (privileges.is_object() && !privileges.empty()) {
        std::string text;
        for (const auto& [name, value] : privileges.items()) {
            text += (text.empty() ? "" : ", ") + name + ": " + AsText(value);
        }
        out += Row("Privilege levels counted", text);
    }
    const Json& uncore = Field(machine, "uncore_devices");
    if (uncore.is_array() && !uncore.empty()) {
        // The joined list is escaped before Folded, because Folded does not escape its content.
        out += "<tr><th>Uncore devices</th><td class=\"wrap\">" +
               Folded(uncore.size(), "devices", Escape(Join(uncore, ", "))) + "</td></tr>\n";
    }
    out += Row("Started", AsText(Field(doc, "started")));
    out += Row("Results directory", AsText(Field(doc, "results_directory")));
    return out + "</table>\n";
}

std::string ContextView(const Json& doc)
{
    std::string out = "<h2 id=\"context\">The machine's context</h2>\n";
    // The context is read again from the document here. A missing key also arrives as null through
    // Field, so it gives the same note as an explicit null.
    const Json& json = Field(doc, "context");
    if (json.is_null()) {
        return out + "<p class=\"note\">This run records no machine context.</p>\n";
    }
    std::string problem;
    const std::optional<MachineContext> context = MachineContextFromJson(json, problem);
    if (!context) {
        return out + "<p class=\"note\">The run's machine context does not read: " + Escape(problem) + "</p>\n";
    }
    out += "<table class=\"context\">\n";
    for (size_t i = 0; i < kContextFieldCount; ++i) {
        const ContextField& field = kContextFields[i];
        // A field with an empty group shows its bare key; otherwise it shows "group.key".
        const std::string name = std::string(field.group).empty() ? field.key
                                                                  : std::string(field.group) + "." + field.key;
        out += Row(name, ContextValueShown(ContextFieldText(*context, field)));
    }
    out += "</table>\n";
    std::string sysctls = "<table class=\"sysctls\">\n";
    for (const auto& [name, value] : context->sysctls) {
        sysctls += Row(name, ContextValueShown(value));
    }
    sysctls += "</table>\n";
    out += "<h3>Sysctls</h3>\n" + Folded(context->sysctls.size(), "sysctls", sysctls);
    if (context->firmwareInterfaces.empty()) {
        out += "<p>The kernel publishes no BIOS attributes on this machine.</p>\n";
    }
    for (const FirmwareInterface& interface : context->firmwareInterfaces) {
        // pendingReboot is an optional flag: empty means the kernel did not publish it.
        const std::string pending = !interface.pendingReboot ? "not published"
                                    : *interface.pendingReboot ? "yes"
                                                               : "no";
        out += "<h3>BIOS attributes of " + Escape(interface.device) +
               "</h3>\n<p>Changes written and waiting for the next boot: " + Escape(pending) + "</p>\n";
        std::string attributes = "<table class=\"bios\">\n";
        for (const auto& [name, value] : interface.attributes) {
            attributes += Row(name, ContextValueShown(value));
        }
        attributes += "</table>\n";
        out += Folded(interface.attributes.size(), "attributes", attributes);
    }
    return out;
}

// The columns of Ostrum's own cost per period.
const struct {
    const char* key;
    const char* heading;
} kOwnCostColumns[] = {
    {"cpu_user_s", "CPU user (s)"},           {"cpu_system_s", "CPU system (s)"},
    {"cpu_percent_of_one_cpu", "% of one CPU"}, {"counters_read", "Counters read"},
    {"read_s", "Reading (s)"},
};

// An event's lowest running share on a CPU of a period: from its per-CPU
// times, or as PagePeriod left it; nothing when no CPU counted.
std::optional<double> LowestCpuShare(const Json& event)
{
    // Without per_cpu, the value PagePeriod stored is used (null gives nothing). With per_cpu, the
    // two arrays are paired index by index up to the shorter one, and entries that are not numbers
    // or have zero enabled time are skipped. For example, enabled [100, 0, 200] and running [50,
    // 0, 200] give 0.5.
    const Json& kept = Field(event, "per_cpu_lowest_share");
    if (!event.contains("per_cpu")) {
        return kept.is_number() ? std::optional<double>(kept.get<double>()) : std::nullopt;
    }
    const Json& perCpu = Field(event, "per_cpu");
    const Json& enabled = Field(perCpu, "time_enabled_ns");
    const Json& running = Field(perCpu, "time_running_ns");
    std::optional<double> lowest;
    for (size_t i = 0; enabled.is_array() && running.is_array() && i < enabled.size() && i < running.size(); ++i) {
        if (!enabled[i].is_number() || !running[i].is_number() || enabled[i].get<double>() == 0) {
            continue;
        }
        const double ratio = running[i].get<double>() / enabled[i].get<double>();
        if (!lowest || ratio < *lowest) {
            lowest = ratio;
        }
    }
    return lowest;
}

}  // namespace

void PagePeriodReading::ReadHead(const Json& period)
{
    // ReadHead reads only a period's head, without its events. Entries that are not numbers become
    // nullopt, and every ownCost column is null when the period has no own_cost object.
    figures.ReadHead(period);
    multiplexed = Field(period, "multiplexed") == true;
    const Json& lowest = Field(period, "lowest_running_share");
    lowestShare = lowest.is_number() ? std::optional<double>(lowest.get<double>()) : std::nullopt;
    const Json& cost = Field(period, "own_cost");
    hasOwnCost = cost.is_object();
    for (size_t column = 0; column < ownCost.size(); ++column) {
        ownCost[column] = hasOwnCost ? Field(cost, kOwnCostColumns[column].key) : Json();
    }
}

void PagePeriodReading::Read(const Json& period)
{
    ReadHead(period);
    figures.Read(period);
    // The events are cleared so that a reused reading does not carry the previous period's events.
    // When reports is not an array, the figures are still read and the events stay empty.
    events.clear();
    const Json& reports = Field(period, "reports");
    if (!reports.is_array()) {
        return;
    }
    const auto number = [](const Json& value) {
        return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
    };
    for (const Json& report : reports) {
        const Json& list = Field(report, "events");
        if (!list.is_array()) {
            continue;
        }
        for (const Json& event : list) {
            PageEventReading& read = events.emplace_back();
            read.report = AsText(Field(report, "report"));
            read.part = AsText(Field(report, "part"));
            read.name = AsText(Field(event, "name"));
            read.type = Field(event, "type");
            read.typeText = AsText(read.type);
            read.config = AsText(Field(event, "config"));
            read.code = AsText(Field(event, "code"));
            read.device = AsText(Field(event, "device"));
            read.enabled = number(Field(event, "time_enabled_ns"));
            read.running = number(Field(event, "time_running_ns"));
            // An event counts as per-CPU when either key is present, so a stored share of null
            // still marks it per-CPU and keeps it out of the report-wide ratio below.
            read.perCpu = event.contains("per_cpu") || event.contains("per_cpu_lowest_share");
            read.lowestCpuShare = read.perCpu ? LowestCpuShare(event) : std::nullopt;
        }
    }
}

void RunPageSummary::AddPeriod(const Json& period)
{
    // A convenience for a whole period: it is read into a temporary and then added.
    PagePeriodReading read;
    read.Read(period);
    AddPeriod(read);
}

void RunPageSummary::AddPeriod(const PagePeriodReading& period)
{
    // The index is the position in the order of adding. OwnCostView maps it to a period number
    // through figures.periodNumbers.
    const size_t index = m_periods++;
    m_figures.AddPeriod(period.figures, index);
    if (period.multiplexed) {
        ++m_multiplexed;
        // The lowest share is taken only over multiplexed periods that record one.
        if (period.lowestShare) {
            m_lowestShare = std::min(m_lowestShare, *period.lowestShare);
        }
    }
    if (period.hasOwnCost) {
        OwnCost kept;
        kept.index = index;
        // Each kept own cost adds a fixed entry size plus the footprint of every value, so m_kept
        // follows what the summary holds.
        m_kept += kKeptEntryBytes;
        for (size_t column = 0; column < kept.values.size(); ++column) {
            kept.values[column] = period.ownCost[column];
            m_kept += JsonFootprint(kept.values[column]);
        }
        m_ownCosts.push_back(std::move(kept));
    }
    AddEvents(period.events);
}

void RunPageSummary::AddEvents(const std::vector<PageEventReading>& events)
{
    // m_lastShares caches, for each position in a period's event list, the share index found there
    // last time. New positions start at SIZE_MAX, meaning unknown, and a shorter list drops the
    // tail.
    m_lastShares.resize(events.size(), SIZE_MAX);
    for (size_t i = 0; i < events.size(); ++i) {
        const PageEventReading& event = events[i];
        // An event is its report's part, its name, type and config: where
        // the last period had it, or as the map finds it.
        const auto sameEvent = [&event](const EventKey& key) {
            return std::get<1>(key) == event.name && std::get<3>(key) == event.config &&
                   std::get<2>(key) == event.typeText && std::get<0>(key) == event.part;
        };
        size_t& at = m_lastShares[i];
        // Fast path: if the cached index is valid and its key matches the event, the map lookup is
        // skipped. When periods list the same events in the same order, each event costs one key
        // comparison.
        if (at >= m_shares.size() || !sameEvent(*m_shareKeys[at])) {
            const EventKey key = std::make_tuple(event.part, event.name, event.typeText, event.config);
            auto found = m_shareOf.find(key);
            if (found == m_shareOf.end()) {
                // A new key gets the next index into m_shares, and m_shareKeys keeps a pointer to
                // the key stored in m_shareOf for the fast-path comparison.
                found = m_shareOf.emplace(key, m_shares.size()).first;
                m_shares.push_back(EventShare{event.report, event.name, event.type, event.code, event.device});
                m_shareKeys.push_back(&found->first);
                const EventShare& added = m_shares.back();
                // The name is counted twice because both the EventShare and the key hold it. Part,
                // type text and config live only in the key, while report, code and device live
                // only in the share.
                m_kept += kKeptEntryBytes + JsonFootprint(added.type) + StringFootprint(added.report) +
                          StringFootprint(added.code) + StringFootprint(added.device) +
                          StringFootprint(std::get<0>(key)) + 2 * StringFootprint(std::get<1>(key)) +
                          StringFootprint(std::get<2>(key)) + StringFootprint(std::get<3>(key));
            }
            at = found->second;
        }
        EventShare& share = m_shares[at];
        // Run totals grow only when both times are present, so an event missing either time adds
        // nothing to the run's share.
        if (event.enabled && event.running) {
            share.enabled += *event.enabled;
            share.running += *event.running;
        }
        if (event.perCpu) {
            // A per-CPU event contributes its lowest per-CPU share. One that no CPU counted leaves
            // measured as it was.
            if (event.lowestCpuShare && (!share.measured || *event.lowestCpuShare < share.lowest)) {
                share.lowest = *event.lowestCpuShare;
                share.measured = true;
            }
        } else if (event.enabled && event.running && *event.enabled != 0) {
            const double ratio = *event.running / *event.enabled;
            if (!share.measured || ratio < share.lowest) {
                share.lowest = ratio;
            }
            share.measured = true;
        }
    }
}

std::string RunPageSummary::MultiplexNote() const
{
    // The note is empty when no period was multiplexed; otherwise it reads, for example, "2 of 5
    // periods".
    if (m_multiplexed == 0) {
        return "";
    }
    return "<p class=\"note\">Counters were multiplexed in " + std::to_string(m_multiplexed) + " of " +
           std::to_string(m_periods) + " periods (lowest running share " + Escape(Percent(m_lowestShare)) +
           "): the figures of those periods are scaled estimates.</p>\n";
}

std::string RunPageSummary::GroupedNote(const Json& doc)
{
    // The note appears only when grouped is JSON true. It then names, for each report that has
    // groups, its group count and the events that were not counted together.
    if (Field(doc, "grouped") != true) {
        return "";
    }
    // Each report's groups and the figures split over several of them.
    std::string out = "<p class=\"note grouped\">Counted grouped: each figure's events were opened as one group on "
                      "every CPU (at most " +
                      Escape(AsText(Field(doc, "group_counters"))) +
                      " events a group) and read together, sharing one running share.";
    const Json& reports = Field(doc, "counting_groups");
    if (reports.is_array()) {
        for (const Json& report : reports) {
            const Json& groups = Field(report, "groups");
            const Json& apart = Field(report, "not_counted_together");
            if (!groups.is_array() || groups.empty()) {
                continue;
            }
            out += " " + Escape(AsText(Field(report, "part"))) + ": " + std::to_string(groups.size()) +
                   (groups.size() == 1 ? " group" : " groups");
            if (apart.is_array() && !apart.empty()) {
                out += " (not counted together: " + Escape(Join(apart, ", ")) + ")";
            }
            out += ".";
        }
    }
    return out + "</p>\n";
}

// Ostrum's own cost per period, where the document records it.
std::string RunPageSummary::OwnCostView(const Json& doc, const PageFigures& figures) const
{
    // The rows are built before deciding whether to show the section. An index past periodNumbers
    // falls back to the raw index.
    std::string rows;
    for (const OwnCost& cost : m_ownCosts) {
        const size_t i = cost.index;
        const std::string number =
            i < figures.periodNumbers.size() ? std::to_string(figures.periodNumbers[i]) : std::to_string(i);
        rows += "<tr class=\"cost\"><td class=\"num\">" + number + "</td>";
        for (const Json& value : cost.values) {
            rows += "<td class=\"num\">" + Escape(PageNumber(value)) + "</td>";
        }
        rows += "</tr>\n";
    }
    const size_t costed = m_ownCosts.size();
    const Json& summary = Field(doc, "own_cost_summary");
    // The section is left out only when no period recorded its own cost and the document has no
    // summary object.
    if (costed == 0 && !summary.is_object()) {
        return "";
    }
    std::string out = "<h2 id=\"own-cost\">Ostrum's own cost</h2>\n<p>What measuring cost the machine measured: "
                      "Ostrum's CPU time and its reading of the counters.</p>\n";
    if (summary.is_object()) {
        out += "<table class=\"cost-summary\">\n";
        static const struct {
            const char* key;
            const char* name;
        } kSummary[] = {
            {"periods", "Periods"},
            {"cpu_percent_of_one_cpu_mean", "% of one CPU, mean"},
            {"cpu_percent_of_one_cpu_max", "% of one CPU, maximum"},
            {"counters_read_per_period", "Counters read per period"},
            {"read_s_per_period_mean", "Reading per period, mean (s)"},
        };
        for (const auto& entry : kSummary) {
            out += "<tr><th>" + Escape(entry.name) + "</th><td class=\"num\">" +
                   Escape(PageNumber(Field(summary, entry.key))) + "</td></tr>\n";
        }
        out += "</table>\n";
    }
    // The per-period table is folded under its count above 8 periods; the summary table never is.
    if (costed > 0) {
        std::string table = "<table class=\"cost\">\n<tr><th>Period</th>";
        for (const auto& column : kOwnCostColumns) {
            table += "<th>" + Escape(column.heading) + "</th>";
        }
        table += "</tr>\n" + rows + "</table>\n";
        out += Folded(costed, "periods", table);
    }
    return out;
}

// Every event counted, with its lowest running share on a CPU (or over the
// report, where it is not counted per CPU) and its share over the run.
std::string RunPageSummary::EventView() const
{
    // Rows appear in the order each event was first seen.
    std::string out = "<h2 id=\"events\">Events and their running shares</h2>\n<table class=\"events\">\n"
                      "<tr><th>Report</th><th>Event</th><th>PMU type</th><th>Code</th><th>Device</th>"
                      "<th>Lowest running share</th><th>Running share over the run</th></tr>\n";
    for (const EventShare& share : m_shares) {
        out += "<tr><td>" + Escape(share.report) + "</td><td>" + Escape(share.name) + "</td><td class=\"num\">" +
               Escape(AsText(share.type)) + "</td><td>" + Escape(share.code) + "</td><td>" + Escape(share.device) +
               "</td><td class=\"num\">" + Escape(share.measured ? Percent(share.lowest) : "not counted") +
               "</td><td class=\"num\">" +
               Escape(share.enabled == 0 ? "not counted" : Percent(share.running / share.enabled)) + "</td></tr>\n";
    }
    return out + "</table>\n";
}

std::string RunPageSummary::PageText(const Json& doc)
{
    // The figures are taken once every period has been added, since they complete the totals.
    const PageFigures& figures = m_figures.Figures(doc);
    const std::string title = "Ostrum run of " + AsText(Field(doc, "started")) + " on " +
                              AsText(Field(Field(doc, "machine"), "processor_model"));
    std::string body = "<h1>" + Escape(title) + "</h1>\n";
    if (Field(doc, "bios_changes_pending") == true) {
        body += "<p class=\"note bios-pending\">" + Escape(kBiosChangesPendingLine) + "</p>\n";
    }
    body += Parameters(doc, figures.periodNumbers.size());
    // The page's parts, and a line of links to those this run has.
    const std::vector<std::pair<const char*, std::string>> parts = {
        {"Context", ContextView(doc) + GroupedNote(doc) + MultiplexNote()},
        {"Figures", SummaryView(figures)},
        {"Top-down tree", TreeView(figures)},
        {"Dies", HeatMapView(figures)},
        {"Over time", ChartView(figures)},
        {"Flagged", FlagView(figures)},
        {"Own cost", OwnCostView(doc, figures)},
        {"Events", EventView()},
    };
    std::string contents;
    for (const auto& [name, part] : parts) {
        // A part is linked only when its HTML carries an id attribute, and only the first id is
        // used. The offset of 5 skips the five characters of ` id="`, and the name ends at the
        // next quote.
        const size_t id = part.find(" id=\"");
        if (id != std::string::npos) {
            contents += std::string(contents.empty() ? "" : " &middot; ") + "<a href=\"#" +
                        part.substr(id + 5, part.find('"', id + 5) - id - 5) + "\">" + name + "</a>";
        }
    }
    body += "<p class=\"contents\">" + contents + "</p>\n";
    for (const auto& part : parts) {
        body += part.second;
    }
    return HtmlPage(title, body, kRunPageStyle);
}

std::string RunPageText(const Json& doc)
{
    // For a document loaded with a reader, periods is empty, so the page shows no periods here.
    RunPageSummary summary;
    const Json& periods = Field(doc, "periods");
    if (periods.is_array()) {
        for (const Json& period : periods) {
            summary.AddPeriod(period);
        }
    }
    return summary.PageText(doc);
}

Json PagePeriod(const Json& period)
{
    // Works on a copy. Each event's per_cpu arrays are replaced by their lowest share, or by null
    // when no CPU counted. A kept period is therefore smaller, yet LowestCpuShare gives the same
    // result from it. Reports or events that are not objects are left as they are.
    Json out = period;
    if (!Field(out, "reports").is_array()) {
        return out;
    }
    for (Json& report : out["reports"]) {
        if (!report.is_object() || !Field(report, "events").is_array()) {
            continue;
        }
        for (Json& event : report["events"]) {
            if (!event.is_object() || !event.contains("per_cpu")) {
                continue;
            }
            const std::optional<double> lowest = LowestCpuShare(event);
            event.erase("per_cpu");
            event["per_cpu_lowest_share"] = lowest ? Json(*lowest) : Json();
        }
    }
    return out;
}
