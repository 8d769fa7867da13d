/*
 * Compiles a description's formula steps once and replays them one group at a time each period.
 * The constructor parses each step's expression, resolves every split share's event to its
 * raw-count key, and records whether any step writes or reads as a metric a key that is also a
 * raw-count key, which CountsStayAsFilled reports. Run walks one group in step order: each step's
 * formula yields a value that is stored, split across shares or used to rescale stored metrics,
 * with the step's own counts swapped into a private copy and undone after it.
 */
#include "TopDownEvaluator.h"

#include <limits>
#include <set>
#include <utility>
#include <stdexcept>

// entry.step points into the description's vectors, so those must stay unchanged while the
// evaluator lives. A formula that fails to parse throws from here.
TopDownEvaluator::TopDownEvaluator(const TopDownDescription& description) : m_description(description)
{
    std::set<std::string> rawKeys;
    for (const auto& event : description.events) {
        rawKeys.insert(TopDownEngine::RawKey(event.second));
    }
    // True for a key that some listed event's count is filled under.
    const auto countKey = [&rawKeys](const std::string& key) { return rawKeys.count(key) != 0; };
    for (size_t group = 0; group < kTopDownGroups; ++group) {
        for (const TopDownStep& step : description.groups[group]) {
            Step entry{&step, TopDownFormula(step.expression, description.constants, description.events), {}};
            // The count of an event by name, as a share of a split reads it.
            for (const TopDownShare& share : step.shares) {
                // The first event with the share's name wins; no match leaves the key empty.
                std::optional<std::string> key;
                for (const auto& event : description.events) {
                    if (event.first == share.event) {
                        key = TopDownEngine::RawKey(event.second);
                        break;
                    }
                }
                entry.shareKeys.push_back(key);
                // A share that writes into a raw-count key means counts would change between
                // groups.
                m_countsStayAsFilled = m_countsStayAsFilled && !countKey(share.key);
            }
            if (step.kind == TopDownStep::Formula) {
                m_countsStayAsFilled = m_countsStayAsFilled && !countKey(step.key);
            }
            for (const char* key : step.keys) {
                m_countsStayAsFilled = m_countsStayAsFilled && !countKey(key);
            }
            // Reading a raw-count key as a metric also ties the map's counts to the model's
            // metrics.
            for (const std::string& key : entry.formula.MetricsRead()) {
                m_countsStayAsFilled = m_countsStayAsFilled && !countKey(key);
            }
            m_groups[group].push_back(std::move(entry));
        }
    }
}

double TopDownEvaluator::Run(size_t group, const TopDownModel& counts, TopDownModel& model,
                             const StepCounts& ownCounts) const
{
    // A step's own counts stand in a copy of the counts while it runs, and
    // the copy's values are put back after it; the copy is taken only for a
    // group where some step has counts of its own.
    TopDownModel local;
    const TopDownModel* read = &counts;
    // One slot per step of the group; nullptr means the step reads the shared counts.
    std::vector<const TopDownModel*> own(m_groups[group].size(), nullptr);
    if (ownCounts) {
        for (size_t index = 0; index < own.size(); ++index) {
            own[index] = ownCounts(group, index);
            // The copy is taken once, at the first step with non-empty counts of its own, and
            // later steps reuse it.
            if (own[index] != nullptr && !own[index]->empty() && read == &counts) {
                local = counts;
                read = &local;
            }
        }
    }
    std::vector<std::pair<std::string, std::optional<double>>> putBack;
    std::vector<double> shareCounts;
    for (size_t index = 0; index < m_groups[group].size(); ++index) {
        const Step& entry = m_groups[group][index];
        const TopDownStep& step = *entry.step;
        putBack.clear();
        if (read == &local && own[index] != nullptr) {
            for (const auto& [key, value] : *own[index]) {
                const auto found = local.find(key);
                // The previous value is remembered, or its absence, so the step's counts can be
                // undone exactly.
                putBack.emplace_back(key, found == local.end() ? std::nullopt : std::optional<double>(found->second));
                local[key] = value;
            }
        }
        const TopDownModel& stepCounts = *read;
        // Every kind evaluates its expression: for splits and rescales the value is the parent
        // being shared out.
        const double value = entry.formula.Evaluate(stepCounts, model);
        switch (step.kind) {
        case TopDownStep::Formula:
            model[step.key] = value;
            break;
        case TopDownStep::Split:
        case TopDownStep::SplitGuarded:
            shareCounts.clear();
            for (const std::optional<std::string>& key : entry.shareKeys) {
                if (!key) {
                    // A share whose event is not listed weighs NaN, which makes its split NaN.
                    shareCounts.push_back(std::numeric_limits<double>::quiet_NaN());
                    continue;
                }
                const auto found = stepCounts.find(*key);
                // An event listed but without a count weighs 0.
                shareCounts.push_back(found == stepCounts.end() ? 0.0 : found->second);
            }
            TopDownEngine::Split(model, step.shares, shareCounts, value, step.kind == TopDownStep::SplitGuarded);
            break;
        case TopDownStep::Rescale:
            TopDownEngine::Rescale(model, step.keys, value);
            break;
        }
        for (const auto& [key, value] : putBack) {
            if (value) {
                local[key] = *value;
            } else {
                // A key the step introduced is removed so the next step does not see it.
                local.erase(key);
            }
        }
    }
    const auto& steps = m_description.groups[group];
    // Only a group that opens with a Formula step has a bound; an empty group or one starting with
    // a split or rescale returns NaN.
    if (steps.empty() || steps.front().kind != TopDownStep::Formula) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    return model[steps.front().key];
}
