/*
 * Implements the collector shared by every top-down model. The constructor turns the description's
 * event table into raw core events and sizes the descriptor count. Evaluate fills m_topDownMap
 * from the period's counts, runs the four formula groups through RunGroup, keeps an unclamped copy
 * and then clamps. Table records the frame and tree lines as figures and attaches flags by
 * position, while the print methods render the same trees as text and record their figures too.
 * Formulas lists each step's events in the group-after-group order RunGroup uses to index the
 * per-step own-group counts.
 */
#include "TopDownBase.h"

#include <optional>

#include "Logger.h"
#include "TopDownFlags.h"

namespace {
Logger log;

// The unit of each line of the frame; the tree lines are shares of the
// pipeline slots, in percent.
struct FrameUnit {
    const char* label;
    const char* unit;
};
const FrameUnit kFrameUnits[] = {
    {"Total Execution Instruction:", "instructions"},
    {"Total Execution Cycles:", "cycles"},
    {"Instructions Per Cycle:", "instructions/cycle"},
};

// A frame label gets its own unit, for example "Total Execution Cycles:" gives "cycles". Any other
// line gets "%" when formatted as a percent, and no unit otherwise.
std::string LineUnit(const std::string& desc, int valueFormatFlag)
{
    for (const FrameUnit& entry : kFrameUnits) {
        if (desc == entry.label) {
            return entry.unit;
        }
    }
    return valueFormatFlag == TopDownEngine::kPercent ? "%" : "";
}
}  // namespace

TopDownBase::TopDownBase(int pid, std::string cpu, ParamMap params, const TopDownDescription& description)
    : Ostrum(pid, std::move(cpu), std::move(params)), m_description(description), m_evaluator(description)
{
    QUENDAR_LOG_ENTRY();
    // Also stores m_topDownDesc, which NamedEvents and the model accessors read.
    m_perfEvents = GetPerfEvents();
    m_leftWidht = TopDownEngine::kLeftWidth;
    m_frontendBound = 0;
    m_badSpeculationBound = 0;
    m_retiringBound = 0;
    // A measured process is followed on whatever CPU its threads run.
    if (m_pid != -1) {
        m_cpuIntVec = {-1};
    }
    // The count is events × threads × CPUs. For a measured process the CPU list was just set to
    // {-1}, so 10 events and 4 threads give 40.
    m_fdMaxCount = static_cast<int>(m_perfEvents.size() * m_pidSet.size() * m_cpuIntVec.size());
}

std::map<PerfEvent, std::string> TopDownBase::NamedEvents()
{
    // emplace never overwrites, so a name the base already gives an event wins over the table's
    // name.
    std::map<PerfEvent, std::string> names = Ostrum::NamedEvents();
    for (const auto& [name, code] : m_topDownDesc) {
        names.emplace(PerfEvent(m_coreEventType, code), name);
    }
    return names;
}

std::vector<FormulaEvents> TopDownBase::Formulas()
{
    const TopDownDesc& events = m_description.events;
    std::map<std::string, int> codeOfKey;
    for (const auto& [name, code] : events) {
        // Maps each raw key back to its code, so a count key a formula reads can be turned into a
        // core event. Keys absent from the table are dropped.
        codeOfKey.emplace(TopDownEngine::RawKey(code), code);
    }
    const auto eventOfKey = [&](const std::string& key) -> std::optional<PerfEvent> {
        const auto found = codeOfKey.find(key);
        return found == codeOfKey.end() ? std::nullopt : std::optional<PerfEvent>(PerfEvent(m_coreEventType, found->second));
    };
    // A node is named by its row in the trees, as the data files name it.
    const auto rowOf = [&](const char* key) {
        for (const std::vector<TopDownRow>& tree : m_description.trees) {
            for (const TopDownRow& row : tree) {
                if (key != nullptr && std::string(row.key) == key) {
                    return ReportFigures::RowName(row.label);
                }
            }
        }
        // With no matching row the key itself is used, and a null key gives an empty name.
        return std::string(key != nullptr ? key : "");
    };
    std::vector<FormulaEvents> formulas;
    for (const std::vector<TopDownStep>& group : m_description.groups) {
        for (const TopDownStep& step : group) {
            FormulaEvents formula{rowOf(step.key), {}};
            // A Rescale step adds no events from its expression; only its shares' events are
            // listed.
            if (step.expression != nullptr && step.kind != TopDownStep::Rescale) {
                const TopDownFormula expression(step.expression, m_description.constants, events);
                for (const std::string& key : expression.CountsRead()) {
                    if (const std::optional<PerfEvent> event = eventOfKey(key)) {
                        formula.events.push_back(*event);
                    }
                }
            }
            for (const TopDownShare& share : step.shares) {
                // Share events are matched by name against the table.
                for (const auto& [name, code] : events) {
                    if (name == share.event) {
                        formula.events.emplace_back(m_coreEventType, code);
                    }
                }
                // A step without a name of its own takes the first share key that yields a
                // non-empty name.
                if (formula.name.empty()) {
                    formula.name = rowOf(share.key);
                }
            }
            // One entry per step, in group order, whether or not it found any events.
            formulas.push_back(std::move(formula));
        }
    }
    return formulas;
}

PerfEventVec TopDownBase::GetPerfEvents()
{
    QUENDAR_LOG_ENTRY();
    m_topDownDesc = m_description.events;
    return TopDownEngine::RawEvents(m_topDownDesc);
}

std::string TopDownBase::GetPrintStr(PerfEventVec events, int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)events;
    return Render(interval);
}

ReportTable TopDownBase::Table(int interval)
{
    QUENDAR_LOG_ENTRY();
    (void)interval;
    if (!BeginReport("Top-down Analysis Summary")) {
        // BeginReport declined the report, so nothing is evaluated or recorded.
        return EmptyTable();
    }
    Evaluate(m_perfEvents);
    TableLayout layout;
    layout.labelWidth = m_leftWidht;
    layout.columns = {TableColumn{FigureColumn::Value, 0, "left", "", ""}};

    // The frame's lines (instructions, cycles, IPC), then the four trees,
    // each after an empty line; the printer lays them out, so the lines are
    // only recorded here.
    const TopDownLinePrinter record = [this](int level, std::string desc, double value, int flag) {
        RecordLine(level, desc, value, flag);
        return std::string();
    };
    TopDownEngine::Frame(m_topDownMap, record);
    // Index of the first tree figure, used below to attach flags by position.
    const size_t treeStart = Figures().Figures().size();
    size_t treeRows = 0;
    for (const auto& tree : m_description.trees) {
        // Each tree starts after a blank line placed at its first figure's index.
        layout.blankBefore.push_back(Figures().Figures().size());
        TopDownEngine::Tree(tree, m_topDownMap, record);
        treeRows += tree.size();
    }
    // The trees' lines were recorded one per row, in the trees' order.
    if (Figures().Figures().size() == treeStart + treeRows) {
        // RecordLine drops lines whose cell text is empty, so a tree can record fewer figures than
        // rows. The check above then skips flagging rather than pinning flags on the wrong rows.
        size_t index = treeStart;
        for (const auto& tree : m_description.trees) {
            for (const auto& rowFlags : TopDownFlags::Of(tree, m_topDownMap, m_unclampedMap)) {
                for (const FigureFlag& flag : rowFlags) {
                    Figures().Flag(index, flag);
                }
                ++index;
            }
        }
    }
    // The title and closing rule span the label width plus 10, for example 48 + 10 = 58.
    const int width = m_leftWidht + 10;
    return TableOf(TitleLine("Top-down Analysis Summary", width), layout,
                   m_str.FormatLen("#", width, "center", '#') + "\n");
}

void TopDownBase::Evaluate(const PerfEventVec& events)
{
    QUENDAR_LOG_ENTRY();
    // Filling comes first, because the groups and the own counts below both assume the map holds
    // this period's counts.
    TopDownEngine::Fill(m_topDownMap, events, Counters());
    // Grouped: a step reads the events another group counts too as its own
    // group counted them, in the same slices of time as its other events.
    m_ownCounts.clear();
    for (const CountMap& own : OwnGroupCounts()) {
        std::map<std::string, double>& keyed = m_ownCounts.emplace_back();
        for (const auto& [event, count] : own) {
            // Keyed by the raw key of the event's code, the same key form the formulas read.
            keyed[TopDownEngine::RawKey(event.second)] = static_cast<double>(count);
        }
    }
    if (m_evaluator.CountsStayAsFilled()) {
        // A group reads nothing but counts from its copy, and no group
        // writes a count: the map is what each copy would be.
        _GetFrontendBound(m_topDownMap);
        _GetBadSpeculationBound(m_topDownMap);
        _GetRetiringBound(m_topDownMap);
        _GetBackendBound(m_topDownMap);
    } else {
        // Each group works on a copy taken just before it runs.
        _GetFrontendBound(TopDownModel(m_topDownMap));
        _GetBadSpeculationBound(TopDownModel(m_topDownMap));
        _GetRetiringBound(TopDownModel(m_topDownMap));
        _GetBackendBound(TopDownModel(m_topDownMap));
    }
    // Copied before the clamp, so TopDownFlags can see values outside the clamped range.
    m_unclampedMap = m_topDownMap;
    TopDownEngine::Clamp(m_topDownMap);
}

void TopDownBase::_GetFrontendBound(const std::map<std::string, double>& topDownMap)
{
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDownBase::_GetBadSpeculationBound(const std::map<std::string, double>& topDownMap)
{
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDownBase::_GetRetiringBound(const std::map<std::string, double>& topDownMap)
{
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

void TopDownBase::_GetBackendBound(const std::map<std::string, double>& topDownMap)
{
    RunGroup(kBackEndGroup, topDownMap);
}

// Without own-group counts, every step reads its counts from the group's copy of the map.
double TopDownBase::RunGroup(size_t group, const std::map<std::string, double>& copy)
{
    if (m_ownCounts.empty()) {
        return m_evaluator.Run(group, copy, m_topDownMap);
    }
    // The steps are the formulas, group after group.
    size_t first = 0;
    // The step's global index is the sum of the earlier groups' sizes. With groups of 3 and 5
    // steps, step 1 of group 2 is formula 9.
    for (size_t g = 0; g < group; ++g) {
        first += m_description.groups[g].size();
    }
    return m_evaluator.Run(group, copy, m_topDownMap, [&](size_t, size_t step) {
        const size_t formula = first + step;
        // Steps beyond the recorded own counts get nullptr.
        return formula < m_ownCounts.size() ? &m_ownCounts[formula] : nullptr;
    });
}

// Trees are indexed by the same group constants as the formula groups, so trees and groups share
// one order.
std::string TopDownBase::_GetFrontendBoundPrintStr() { return PrintTree(m_description.trees[kFrontEndGroup]); }

std::string TopDownBase::_GetBadSpeculationBoundPrintStr()
{
    return PrintTree(m_description.trees[kBadSpeculationGroup]);
}

std::string TopDownBase::_GetRetiringBoundPrintStr() { return PrintTree(m_description.trees[kRetiringGroup]); }

std::string TopDownBase::_GetBackendBoundPrintStr() { return PrintTree(m_description.trees[kBackEndGroup]); }

std::string TopDownBase::PrintTree(const std::vector<TopDownRow>& rows)
{
    QUENDAR_LOG_ENTRY();
    return TopDownEngine::Tree(rows, m_topDownMap, [this](int l, std::string d, double v, int f) {
        return PrintLine(l, d, v, f);
    });
}

std::string TopDownBase::PrintLine(int leftBlankLevel, std::string desc, double value, int valueFormatFlag)
{
    RecordLine(leftBlankLevel, desc, value, valueFormatFlag);
    // The figure is recorded before the text is returned, so printing a tree also fills the report
    // figures.
    return TopDownEngine::Line(m_leftWidht, leftBlankLevel, desc, value, valueFormatFlag);
}

void TopDownBase::RecordLine(int leftBlankLevel, const std::string& desc, double value, int valueFormatFlag)
{
    const FigureCell cell = TopDownEngine::ValueCell(value, valueFormatFlag);
    if (!cell.text.empty()) {
        // A row index of -1 is passed, and the indent level is kept with the figure.
        Figures().Add(desc, FigureColumn::Value, -1, cell, LineUnit(desc, valueFormatFlag), leftBlankLevel);
    }
}
