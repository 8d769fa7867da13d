#ifndef OSTRUM_TOPDOWN_BASE_H
#define OSTRUM_TOPDOWN_BASE_H

// The collector every top-down model is: its counters (one raw core event per
// row of the model's event table, a measured process followed on any CPU),
// the period's evaluation (fill the model map, the four formula groups each
// on a copy taken just before it runs, the clamp) and the report (the frame
// around the model's four trees).
//
// A model class hands its description (models/*.json) to the constructor;
// each formula group runs the description's steps (RunGroup). The members a
// model class has under its own name are OSTRUM_TOPDOWN_MODEL's.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Ostrum.h"
#include "TopDownDescription.h"
#include "TopDownEngine.h"
#include "TopDownEvaluator.h"

class TopDownBase : public Ostrum {
public:
    // The description must outlive the collector.
    TopDownBase(int pid, std::string cpu, ParamMap params, const TopDownDescription& description);

    PerfEventVec GetPerfEvents() override;
    std::map<PerfEvent, std::string> NamedEvents() override;
    // Each node of the description with the counts its own formula reads
    // (and, for a split, the counts that weigh its shares).
    std::vector<FormulaEvents> Formulas() override;
    std::string GetPrintStr(PerfEventVec events, int interval) override;
    ReportTable Table(int interval) override;

    // The four formula groups, each on the copy of the map taken before it
    // (or the map itself, where the counts stay as filled).
    virtual void _GetFrontendBound(const std::map<std::string, double>& topDownMap);
    virtual void _GetBadSpeculationBound(const std::map<std::string, double>& topDownMap);
    virtual void _GetRetiringBound(const std::map<std::string, double>& topDownMap);
    virtual void _GetBackendBound(const std::map<std::string, double>& topDownMap);

    // The model description the collector reports.
    const TopDownDescription& Description() const { return m_description; }

    std::string _GetFrontendBoundPrintStr();
    std::string _GetBadSpeculationBoundPrintStr();
    std::string _GetRetiringBoundPrintStr();
    std::string _GetBackendBoundPrintStr();

    int m_leftWidht = 48;
    std::vector<std::pair<std::string, int>> m_topDownDesc;
    std::map<std::string, double> m_topDownMap;
    double m_frontendBound = 0;
    double m_badSpeculationBound = 0;
    double m_retiringBound = 0;
    // The period's model before the clamp, for the flags of the data files.
    std::map<std::string, double> m_unclampedMap;

protected:
    // Fills the model map from the period's counts, runs the four groups and
    // clamps.
    void Evaluate(const PerfEventVec& events);

    // Runs one formula group of the description on m_topDownMap, reading raw
    // counts from copy (the group's copy of the map); returns the group's
    // bound.
    double RunGroup(size_t group, const std::map<std::string, double>& copy);

    // One report line of this model, its figure recorded.
    std::string PrintLine(int leftBlankLevel, std::string desc, double value, int valueFormatFlag);
    // The figure of one report line (a line without a value has none).
    void RecordLine(int leftBlankLevel, const std::string& desc, double value, int valueFormatFlag);

private:
    std::string PrintTree(const std::vector<TopDownRow>& rows);

    const TopDownDescription& m_description;
    TopDownEvaluator m_evaluator;
    // The period's counts each step takes from its own counter group (raw
    // key -> count), by step in the order of Formulas(); empty ungrouped.
    std::vector<std::map<std::string, double>> m_ownCounts;
};

// The members a top-down model class has under its own name, here for the
// class Model: its event table (GetModelDesc), a period's evaluation
// (GetModel) and one report line (_GetModelPrintLineStr), each a call into
// TopDownBase; and a constructor from the description that names the class.
#define OSTRUM_TOPDOWN_MODEL(Model)                                                                        \
    Model(int pid, std::string cpu, ParamMap params)                                                       \
        : TopDownBase(pid, std::move(cpu), std::move(params), TopDownDescriptionOf(#Model))               \
    {                                                                                                      \
    }                                                                                                      \
    std::vector<std::pair<std::string, int>> Get##Model##Desc() { return m_topDownDesc; }                  \
    void Get##Model(PerfEventVec events) { Evaluate(events); }                                             \
    std::string _Get##Model##PrintLineStr(int leftBlankLevel, std::string desc, double value, int valueFormatFlag) \
    {                                                                                                      \
        return PrintLine(leftBlankLevel, std::move(desc), value, valueFormatFlag);                         \
    }

#endif
