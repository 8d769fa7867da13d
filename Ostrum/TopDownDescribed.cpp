/*
 * Hands every argument to TopDownBase; the cpu name and params are moved.
 */
#include "TopDownDescribed.h"

#include <utility>

TopDownDescribed::TopDownDescribed(int pid, std::string cpu, ParamMap params, const TopDownDescription& description)
    : TopDownBase(pid, std::move(cpu), std::move(params), description)
{
}
