#ifndef PROTOCOL_BMCBOUNDSTATUS_H
#define PROTOCOL_BMCBOUNDSTATUS_H

// The statuses the tool ends with when a BMC passed one of the bounds of
// its run, each after one failure line naming the bound. Only a run
// through a BMC ends with them.

// An answer larger than the tool takes.
constexpr int kAnswerTooLargeStatus = 3;
// An answer sent too slowly.
constexpr int kTooSlowStatus = 4;
// The run's deadline passed.
constexpr int kDeadlineStatus = 5;

inline bool IsBmcBoundStatus(int status)
{
    return status == kAnswerTooLargeStatus || status == kTooSlowStatus || status == kDeadlineStatus;
}

#endif
