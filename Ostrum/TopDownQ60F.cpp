/*
 * A model class that adds no logic of its own: its constructor hands TopDownBase the description
 * found under its class name, and each method logs one DEBUG line naming itself before calling the
 * matching base member for the descriptor table, the period's evaluation, a category's group run,
 * or one printed line. What is counted and how is decided by that description.
 */
#include "TopDownQ60F.h"

#include "Logger.h"

namespace {
// The file's single logger; each call below logs the calling function's signature.
Logger log;
}  // namespace

// The event table, formulas and report trees are in the description of the
// model under models/ that names this class.
TopDownQ60F::TopDownQ60F(int pid, std::string cpu, ParamMap params)
    : TopDownBase(pid, std::move(cpu), std::move(params), TopDownDescriptionOf("TopDownQ60F"))
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
}

// The vector is returned by value, so the caller's copy is independent of the model's table.
std::vector<std::pair<std::string, int>> TopDownQ60F::GetTopDownQ60FDesc()
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return m_topDownDesc;
}

void TopDownQ60F::GetTopDownQ60F(PerfEventVec events)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // The base's Evaluate receives this period's events unchanged.
    Evaluate(events);
}

void TopDownQ60F::_GetFrontendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // The Front-End result lands in m_frontendBound; the Bad Speculation and Retiring methods
    // below do the same with their own members.
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDownQ60F::_GetBadSpeculationBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDownQ60F::_GetRetiringBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

void TopDownQ60F::_GetBackendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    RunGroup(kBackEndGroup, topDownMap);
}

std::string TopDownQ60F::_GetTopDownQ60FPrintLineStr(int leftBlankLevel, std::string desc, double value, int valueFormatFlag)
{
    log.Log(DEBUG, "TopDownQ60F.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return PrintLine(leftBlankLevel, desc, value, valueFormatFlag);
}
