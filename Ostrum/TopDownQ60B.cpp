/*
 * Wrappers over TopDownBase for one model, each writing a DEBUG trace line with its own signature
 * and then handing its work to a base member: the descriptor copy, the period's evaluation, a
 * group run for one top-level category, or the print line. The constructor picks the description
 * registered under this class's name, and that description, not code here, holds the events and
 * formulas.
 */
#include "TopDownQ60B.h"

#include "Logger.h"

namespace {
// One logger for the file, used by each method below.
Logger log;
}  // namespace

// The event table, formulas and report trees are in the description of the
// model under models/ that names this class.
TopDownQ60B::TopDownQ60B(int pid, std::string cpu, ParamMap params)
    : TopDownBase(pid, std::move(cpu), std::move(params), TopDownDescriptionOf("TopDownQ60B"))
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
}

// Returned by value, so the caller gets its own copy of the name and number pairs.
std::vector<std::pair<std::string, int>> TopDownQ60B::GetTopDownQ60BDesc()
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return m_topDownDesc;
}

void TopDownQ60B::GetTopDownQ60B(PerfEventVec events)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // The period's events go straight to the base's Evaluate; this wrapper only adds the trace.
    Evaluate(events);
}

void TopDownQ60B::_GetFrontendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // The Front-End group's result is kept in m_frontendBound, as the next two methods keep theirs
    // in their own members.
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDownQ60B::_GetBadSpeculationBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDownQ60B::_GetRetiringBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

void TopDownQ60B::_GetBackendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    RunGroup(kBackEndGroup, topDownMap);
}

std::string TopDownQ60B::_GetTopDownQ60BPrintLineStr(int leftBlankLevel, std::string desc, double value, int valueFormatFlag)
{
    log.Log(DEBUG, "TopDownQ60B.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return PrintLine(leftBlankLevel, desc, value, valueFormatFlag);
}
