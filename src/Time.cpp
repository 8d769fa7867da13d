/*
 * Formats wall-clock times with strftime after expanding custom sub-second tokens: "%(MS)" or
 * "%(US)" for a timeval, and "%(NS)" for a timespec. FormatTimeStr stores the time and its split
 * parts in members, which each call overwrites, while FormatNsTimeStr works only on locals. When
 * localtime_r fails, both return defaultTime. When strftime returns zero, for example because the
 * result does not fit in 127 characters, they return an empty string.
 */
#include "Time.h"

#include <cstdio>

Time::Time()
    : m_detailSeconds(0),
      m_detailMsSeconds(0),
      m_detailUsSeconds(0),
      defaultTime("19700101000000000"),
      m_curTime{},
      m_nowTime{},
      m_str(new String())
{
}

Time::~Time() = default;

int64_t Time::GetTimeUsSeconds()
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    // Microseconds since the Unix epoch.
    return static_cast<int64_t>(now.tv_sec) * 1000000 + static_cast<int64_t>(now.tv_usec);
}

std::string Time::GetTimeStrFmt(std::string fmt)
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    return FormatTimeStr(fmt, now);
}

std::string Time::FormatTimeStr(std::string fmt, struct timeval when)
{
    m_curTime = when;
    time_t seconds = m_curTime.tv_sec;
    if (::localtime_r(&seconds, &m_nowTime) == nullptr) {
        return defaultTime;
    }
    m_detailSeconds = static_cast<int>(m_curTime.tv_sec);
    m_detailUsSeconds = static_cast<int64_t>(m_curTime.tv_usec);
    m_detailMsSeconds = static_cast<int>(m_curTime.tv_usec / 1000);
    // Only one of the two tokens is expanded; "%(MS)" wins.
    if (m_str->CheckSub(fmt, std::string("%(MS)"))) {
        // "%3d" pads with spaces, so 7 ms becomes "  7".
        fmt = m_str->ReplaceSub(fmt, "%(MS)", m_str->GetCFormatStr("%3d", m_detailMsSeconds), 0);
    } else if (m_str->CheckSub(fmt, std::string("%(US)"))) {
        fmt = m_str->ReplaceSub(fmt, "%(US)", m_str->GetCFormatStr("%6d", static_cast<int>(m_detailUsSeconds)), 0);
    }
    char buffer[128] = {0};
    if (std::strftime(buffer, sizeof(buffer), fmt.c_str(), &m_nowTime) == 0) {
        return std::string();
    }
    return buffer;
}

std::string Time::GetNsTimeStrFmt(std::string fmt)
{
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return FormatNsTimeStr(fmt, now);
}

std::string Time::FormatNsTimeStr(std::string fmt, struct timespec when)
{
    struct tm local {};
    const time_t seconds = when.tv_sec;
    if (::localtime_r(&seconds, &local) == nullptr) {
        return defaultTime;
    }
    // "%09ld" zero-pads to nine digits, so 5 ns becomes "000000005".
    fmt = m_str->ReplaceSub(fmt, "%(NS)", m_str->GetCFormatStr("%09ld", static_cast<long>(when.tv_nsec)), 0);
    char buffer[128] = {0};
    if (std::strftime(buffer, sizeof(buffer), fmt.c_str(), &local) == 0) {
        return std::string();
    }
    return buffer;
}
