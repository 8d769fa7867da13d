#include "TopDownDescribed.h"

#include <utility>

TopDownDescribed::TopDownDescribed(int pid, std::string cpu, ParamMap params, const TopDownDescription& description)
    : TopDownBase(pid, std::move(cpu), std::move(params), description)
{
}

void TopDownDescribed::_GetFrontendBound(std::map<std::string, double> topDownMap)
{
    m_frontendBound = RunGroup(kFrontEndGroup, topDownMap);
}

void TopDownDescribed::_GetBadSpeculationBound(std::map<std::string, double> topDownMap)
{
    m_badSpeculationBound = RunGroup(kBadSpeculationGroup, topDownMap);
}

void TopDownDescribed::_GetRetiringBound(std::map<std::string, double> topDownMap)
{
    m_retiringBound = RunGroup(kRetiringGroup, topDownMap);
}

void TopDownDescribed::_GetBackendBound(std::map<std::string, double> topDownMap)
{
    RunGroup(kBackEndGroup, topDownMap);
}
