#include "TopDownEvaluator.h"

#include <limits>
#include <stdexcept>

TopDownEvaluator::TopDownEvaluator(const TopDownDescription& description) : m_description(description)
{
    for (size_t group = 0; group < kTopDownGroups; ++group) {
        for (const TopDownStep& step : description.groups[group]) {
            m_groups[group].push_back({&step, TopDownFormula(step.expression, description.constants, description.events)});
        }
    }
}

double TopDownEvaluator::Run(size_t group, const TopDownModel& counts, TopDownModel& model) const
{
    // The count of an event by name, as a share of a split reads it.
    const auto count = [this, &counts](const std::string& name) {
        for (const auto& event : m_description.events) {
            if (event.first == name) {
                const auto found = counts.find(TopDownEngine::RawKey(event.second));
                return found == counts.end() ? 0.0 : found->second;
            }
        }
        return std::numeric_limits<double>::quiet_NaN();
    };
    for (const Step& entry : m_groups[group]) {
        const TopDownStep& step = *entry.step;
        const double value = entry.formula.Evaluate(counts, model);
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
    }
    const auto& steps = m_description.groups[group];
    if (steps.empty() || steps.front().kind != TopDownStep::Formula) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return model[steps.front().key];
}
