#ifndef OSTRUM_REPORT_RUN_PAGE_H
#define OSTRUM_REPORT_RUN_PAGE_H

// perf_info.html: the page of one run of Ostrum, for people, made from the
// run's document alone (perf_info.json as written, or as ostrum-report reads
// it back with the periods so far), so Ostrum at the end of a run and
// ostrum-report RUN afterwards write the same page. One self-contained page:
// inline style and SVG, no script, nothing loaded from elsewhere, every text
// from the machine, a process or the BIOS escaped.
//
// From the top: the run's parameters, the BIOS line when changes were
// pending, the machine's context; the multiplexing note; every figure's
// mean, minimum, maximum and last value; the top-down tree; the dies side
// by side; the figures over time; the lines flagged; Ostrum's own cost when
// the document records it; the events and their running shares.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "RunDocument.h"
#include "RunPageFigures.h"

// An event of one period as the page reads it, beside its report's names
// (as text, whatever the document gives).
struct PageEventReading {
    std::string report;
    std::string part;
    std::string name;
    nlohmann::ordered_json type;
    std::string typeText;  // type and config as text
    std::string config;
    std::string code;
    std::string device;
    // The event's times, where they are numbers.
    std::optional<double> enabled;
    std::optional<double> running;
    // Counted per CPU (per_cpu, or per_cpu_lowest_share as PagePeriod
    // leaves it), and its lowest running share on a CPU.
    bool perCpu = false;
    std::optional<double> lowestCpuShare;
};

// A period as the page reads it: its figures, whether it was multiplexed,
// Ostrum's own cost and the events. Ostrum fills it from the records the
// period's line is written from, to what Read takes from that line, so the
// page need not parse the line back.
struct PagePeriodReading {
    PageFiguresReading figures;
    bool multiplexed = false;
    std::optional<double> lowestShare;
    // own_cost: the members the page shows, in the order of its columns.
    bool hasOwnCost = false;
    std::array<nlohmann::ordered_json, 5> ownCost;
    std::vector<PageEventReading> events;

    void Read(const nlohmann::ordered_json& period);
    // All but the reports and their events.
    void ReadHead(const nlohmann::ordered_json& period);
};

// What the page draws from, fed one period at a time as the periods end
// (Ostrum) or are read back (ostrum-report): per figure its value in each
// period and its running mean, minimum and maximum; the periods
// multiplexed and their lowest running share; Ostrum's own cost per period;
// each event's running times and lowest share. Only numbers are kept, never
// a period's record, so a run of hours costs a few numbers per figure and
// period, and the page is the one its whole document gives.
class RunPageSummary : public RunPeriodReader {
public:
    void AddPeriod(const nlohmann::ordered_json& period) override;
    void AddPeriod(const PagePeriodReading& period);
    uint64_t KeptBytes() const override { return m_figures.KeptBytes() + m_kept; }
    // The page of the run whose document (without its periods, or whose
    // periods are those added) is given.
    std::string PageText(const nlohmann::ordered_json& document);

private:
    // An event's running times over the run and its lowest running share.
    struct EventShare {
        std::string report;
        std::string name;
        nlohmann::ordered_json type;
        std::string code;
        std::string device;
        bool measured = false;
        double lowest = 1;
        double enabled = 0;
        double running = 0;
    };
    // A period's own cost, as the document records it.
    struct OwnCost {
        size_t index = 0;
        std::array<nlohmann::ordered_json, 5> values;
    };
    void AddEvents(const std::vector<PageEventReading>& events);
    std::string MultiplexNote() const;
    // What a grouped run (--grouped) says of its counting; nothing otherwise.
    static std::string GroupedNote(const nlohmann::ordered_json& document);
    std::string OwnCostView(const nlohmann::ordered_json& document, const PageFigures& figures) const;
    std::string EventView() const;

    PageFigureCollector m_figures;
    size_t m_periods = 0;
    size_t m_multiplexed = 0;
    double m_lowestShare = 1;
    std::vector<OwnCost> m_ownCosts;
    std::vector<EventShare> m_shares;
    using EventKey = std::tuple<std::string, std::string, std::string, std::string>;  // part, name, type, config
    std::map<EventKey, size_t> m_shareOf;
    // Each share's key in m_shareOf, and the share of each event of the
    // last period in its order: most events are found there.
    std::vector<const EventKey*> m_shareKeys;
    std::vector<size_t> m_lastShares;
    uint64_t m_kept = 0;  // of the own costs and the events; the figures count their own
};

// The page of a whole document (its periods fed to a RunPageSummary).
std::string RunPageText(const nlohmann::ordered_json& document);

// A period record as the page needs it, for a program that keeps the
// periods of a long run in memory: the per-CPU counter arrays of its events
// (most of a record) reduced to each event's lowest running share on a CPU
// (per_cpu_lowest_share, null when no CPU counted). The page of a document
// whose periods are so reduced is the page of the document itself.
nlohmann::ordered_json PagePeriod(const nlohmann::ordered_json& period);

#endif
