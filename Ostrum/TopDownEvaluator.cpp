#include "TopDownEvaluator.h"

#include <limits>
#include <optional>
#include <stdexcept>

TopDownEvaluator::TopDownEvaluator(const TopDownDescription& description) : m_description(description)
{
    for (size_t group = 0; group < kTopDownGroups; ++group) {
        for (const TopDownStep& step : description.groups[group]) {
            m_groups[group].push_back({&step, TopDownFormula(step.expression, description.constants, description.events)});
        }
    }
}

double TopDownEvaluator::Run(size_t group, const TopDownModel& counts, TopDownModel& model,
                             const StepCounts& ownCounts) const
{
    // A step's own counts stand in the group's copy while it runs, and the
    // copy's values are put back after it.
    TopDownModel local;
    const TopDownModel* read = &counts;
    if (ownCounts) {
        local = counts;
        read = &local;
    }
    std::vector<std::pair<std::string, std::optional<double>>> putBack;
    for (size_t index = 0; index < m_groups[group].size(); ++index) {
        const Step& entry = m_groups[group][index];
        const TopDownStep& step = *entry.step;
        const TopDownModel* own = ownCounts ? ownCounts(group, index) : nullptr;
        putBack.clear();
        if (own != nullptr) {
            for (const auto& [key, value] : *own) {
                const auto found = local.find(key);
                putBack.emplace_back(key, found == local.end() ? std::nullopt : std::optional<double>(found->second));
                local[key] = value;
            }
        }
        // The count of an event by name, as a share of a split reads it.
        const auto count = [this, read](const std::string& name) {
            for (const auto& event : m_description.events) {
                if (event.first == name) {
                    const auto found = read->find(TopDownEngine::RawKey(event.second));
                    return found == read->end() ? 0.0 : found->second;
                }
            }
            return std::numeric_limits<double>::quiet_NaN();
        };
        const double value = entry.formula.Evaluate(*read, model);
        switch (step.kind) {
        case TopDownStep::Formula:
            model[step.key] = value;
            break;
        case TopDownStep::Split:
        case TopDownStep::SplitGuarded:
            TopDownEngine::Split(model, step.shares, count, value, step.kind == TopDownStep::SplitGuarded);
            break;
        case TopDownStep::Rescale:
            TopDownEngine::Rescale(model, step.keys, value);
            break;
        }
        for (const auto& [key, value] : putBack) {
            if (value) {
                local[key] = *value;
            } else {
                local.erase(key);
            }
        }
    }
    const auto& steps = m_description.groups[group];
    if (steps.empty() || steps.front().kind != TopDownStep::Formula) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return model[steps.front().key];
}
