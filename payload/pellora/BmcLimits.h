#ifndef PELLORA_BMCLIMITS_H
#define PELLORA_BMCLIMITS_H

// What one run lets a BMC cost it. A BMC is a computer of its own that may
// be broken or hostile: an endless answer must not fill our memory, and an
// answer dripping a byte at a time must not hold the administrator's run
// for hours. Each bound, when a BMC passes it, ends the run with one line
// naming it and a status of its own.

#include <chrono>
#include <cstddef>
#include <string>

struct BmcLimits {
    // The largest answer taken from a BMC: real Redfish answers, attribute
    // registries included, stay well below it.
    static constexpr size_t kMaxAnswerBytes = 8u << 20;
    // An answer slower than kLowSpeedBytes per second for kLowSpeedSeconds
    // is abandoned (a BMC that works answers far faster, even when busy).
    static constexpr int kLowSpeedBytes = 100;
    static constexpr int kLowSpeedSeconds = 60;
    // Each request gets at most this long, within the run's deadline.
    static constexpr int kRequestSeconds = 300;
    // The run's deadline unless --deadline gives another, and the range
    // that option accepts.
    static constexpr int kDefaultDeadlineSeconds = 300;
    static constexpr int kLongestDeadlineSeconds = 24 * 3600;

    int deadlineSeconds = kDefaultDeadlineSeconds;
    std::chrono::steady_clock::time_point deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(kDefaultDeadlineSeconds);

    // The limits of a run starting now with that many seconds to finish.
    static BmcLimits StartingNow(int deadlineSeconds);
    // Seconds left before the deadline (0 once it passed), rounded up.
    int SecondsLeft() const;
    // Reads a --deadline value: whole seconds, 1 to kLongestDeadlineSeconds.
    static bool ParseDeadline(const std::string& text, int& seconds);
};

// Which bound a BMC passed, if any; each ends the run with its own status.
enum class LimitBreach { kNone, kAnswerTooLarge, kTooSlow, kDeadline };

// The exit status of a run a BMC ended by passing a bound.
int BreachStatus(LimitBreach breach);

#endif
