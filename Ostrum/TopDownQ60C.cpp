/*
 * Thin model class over TopDownBase: the constructor looks up the description stored under this
 * class's name and passes it to the base, and each method below traces itself at DEBUG and then
 * delegates to one base call (the descriptor table, the period's evaluation, one category's group
 * run, or a formatted line). The events, constants and formulas come only from that description.
 */
#include "TopDownQ60C.h"

#include "Logger.h"

namespace {
// Shared by every method in the file; each logs its pretty function signature.
Logger log;
}  // namespace

// The event table, formulas and report trees are in the description of the
// model under models/ that names this class.
TopDownQ60C::TopDownQ60C(int pid, std::string cpu, ParamMap params)
    : TopDownBase(pid, std::move(cpu), std::move(params), TopDownDescriptionOf("TopDownQ60C"))
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
}

// A copy of m_topDownDesc leaves the caller free to change it without touching the model.
std::vector<std::pair<std::string, int>> TopDownQ60C::GetTopDownQ60CDesc()
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return m_topDownDesc;
}

void TopDownQ60C::GetTopDownQ60C(PerfEventVec events)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // All the period's work is the base's Evaluate over these events.
    Evaluate(events);
}

void TopDownQ60C::_GetFrontendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    // Front-End, Bad Speculation and Retiring each store their group's result in their own member.
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDownQ60C::_GetBadSpeculationBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDownQ60C::_GetRetiringBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

void TopDownQ60C::_GetBackendBound(std::map<std::string, double> topDownMap)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    RunGroup(kBackEndGroup, topDownMap);
}

std::string TopDownQ60C::_GetTopDownQ60CPrintLineStr(int leftBlankLevel, std::string desc, double value, int valueFormatFlag)
{
    log.Log(DEBUG, "TopDownQ60C.cpp", __LINE__, "%s", __PRETTY_FUNCTION__);
    return PrintLine(leftBlankLevel, desc, value, valueFormatFlag);
}
