/*
 * Sets a run's BMC deadline on the steady clock, reports the whole seconds left before it, checks
 * the text given to --deadline, and turns a breached bound into its exit status.
 */
#include "BmcLimits.h"

#include "BmcBoundStatus.h"

BmcLimits BmcLimits::StartingNow(int deadlineSeconds)
{
    BmcLimits limits;
    limits.deadlineSeconds = deadlineSeconds;
    limits.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(deadlineSeconds);
    return limits;
}

int BmcLimits::SecondsLeft() const
{
    using std::chrono::milliseconds;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    // Rounds up so that any time left never reads as 0: 1500 ms left gives (1500 + 999) / 1000 =
    // 2, and 1 ms gives 1.
    return left.count() <= 0 ? 0 : static_cast<int>((left.count() + 999) / 1000);
}

bool BmcLimits::ParseDeadline(const std::string& text, int& seconds)
{
    // At most six digits keeps std::stoi within int (999999 at most), so only the range check
    // below can reject a well-formed number.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const int value = std::stoi(text);
    if (value < 1 || value > kLongestDeadlineSeconds) {
        return false;
    }
    seconds = value;
    return true;
}

int BreachStatus(LimitBreach breach)
{
    switch (breach) {
    case LimitBreach::kAnswerTooLarge:
        return kAnswerTooLargeStatus;
    case LimitBreach::kTooSlow:
        return kTooSlowStatus;
    case LimitBreach::kDeadline:
        return kDeadlineStatus;
    case LimitBreach::kNone:
        break;
    }
    // kNone, which is no breach, yields 0.
    return 0;
}
