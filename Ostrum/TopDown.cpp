/*
 * Gives the TopDown model its named entry points, each forwarding to TopDownBase after a
 * debug-level entry log. The constructor passes the description registered under "TopDown".
 * Evaluation goes through the shared fill, group and clamp sequence. The group methods take the
 * map by value, so each group reads its own copy while RunGroup writes its results into
 * m_topDownMap.
 */
#include "TopDown.h"

#include "Logger.h"

namespace {
Logger log;
}  // namespace

// The event table, formulas and report trees are in the description of the
// model under models/ that names this class.
TopDown::TopDown(int pid, std::string cpu, ParamMap params)
    : TopDownBase(pid, std::move(cpu), std::move(params), TopDownDescriptionOf("TopDown"))
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
}

// Returns a copy of the name and raw-code table that GetPerfEvents stored in the base constructor.
std::vector<std::pair<std::string, int>> TopDown::GetTopDownDesc()
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return m_topDownDesc;
}

void TopDown::GetTopDown(PerfEventVec events)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    Evaluate(events);
}

void TopDown::_GetFrontendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDown::_GetBadSpeculationBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDown::_GetRetiringBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

// Only what this group writes into m_topDownMap remains; its returned bound is not stored.
void TopDown::_GetBackendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    RunGroup(kBackEndGroup, topDownMap);
}

// PrintLine also records the line's figure, so calling this adds a row to the report figures.
std::string TopDown::_GetTopDownPrintLineStr(int leftBlankLevel, std::string desc, double value, int valueFormatFlag)
{
    log.Log(DEBUG, "TopDown.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return PrintLine(leftBlankLevel, desc, value, valueFormatFlag);
}
