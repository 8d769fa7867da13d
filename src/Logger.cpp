#include "Logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <atomic>
#include <exception>

#include "PrintableText.h"
#include "Text.h"

namespace {

constexpr size_t kLineLimit = 65535;

// One lock for every logger of the process: a line reaches standard output
// and the log file whole, never interleaved with another thread's line.
// Never destroyed, so loggers used during exit still find it.
std::mutex& OutputLock()
{
    static std::mutex* lock = new std::mutex;
    return *lock;
}

// Cut at a character's start, so a long line never ends in half of one.
void CutLine(std::string& line)
{
    if (line.size() <= kLineLimit) {
        return;
    }
    size_t end = kLineLimit;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xc0) == 0x80) {
        end--;
    }
    line.resize(end);
}

// A message is made printable once, here, whatever it carries: process and
// thread names, command lines, the output of the commands run, a file's
// content. Its line ends stay (a command's output echoed in one piece, a
// message of several lines); every other control, C1 code point and byte
// that is not UTF-8 is shown visibly, so nothing a message carries can act
// on root's terminal or on whoever reads the log file with a pager.
std::string FormatMessage(const char* fmt, va_list args)
{
    return PrintableLines(Text::FormatArgs(fmt, args));
}

// Creates the missing directories above a file path, so the first line of
// a fresh machine still reaches the log file. Log lines hold command lines
// and their output: the directories and the file are not for every user.
void MakeParentDirs(const std::string& filePath)
{
    for (size_t pos = filePath.find('/', 1); pos != std::string::npos; pos = filePath.find('/', pos + 1)) {
        const std::string dir = filePath.substr(0, pos);
        if (::mkdir(dir.c_str(), 0750) != 0 && errno != EEXIST) {
            return;
        }
    }
}

// Says once per process why the log file is not written: a refused file is
// a sign that someone planted it.
void RefuseLogFile(const std::string& filePath, const char* reason)
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        const std::string line = "log file " + filePath + " not written: " + reason + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
}

// The log file's directory, if it is one that only we (or root) can change:
// in a directory others can write, only a sticky one (like /tmp) keeps them
// from replacing our file.
int OpenLogDir(const std::string& filePath, int& err)
{
    const size_t slash = filePath.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : filePath.substr(0, slash);
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    const bool trusted = ::fstat(fd, &st) == 0 && (st.st_uid == 0 || st.st_uid == ::geteuid()) &&
                         ((st.st_mode & S_IWOTH) == 0 || (st.st_mode & S_ISVTX) != 0);
    if (!trusted) {
        ::close(fd);
        RefuseLogFile(filePath, "its directory can be changed by other users");
        err = EPERM;
        return -1;
    }
    return fd;
}

// Opens the log file for appending without following a link planted at its
// name and without blocking on a FIFO, and keeps it only when it is a plain
// file of our own with no other name (a hard link to another file would
// have us append to that one).
int OpenLogFile(const std::string& filePath, int& err)
{
    const int dir = OpenLogDir(filePath, err);
    if (dir < 0) {
        return -1;
    }
    const size_t slash = filePath.rfind('/');
    const std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            0600);
    err = errno;
    ::close(dir);
    if (fd < 0) {
        if (err == ELOOP) {
            RefuseLogFile(filePath, "a symbolic link stands at its name");
        } else if (err == ENXIO) {
            RefuseLogFile(filePath, "a FIFO stands at its name");
        }
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) {
        ::close(fd);
        RefuseLogFile(filePath, "it is not a plain file of our own");
        err = EPERM;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

// False when the file could not be opened (err tells why).
bool AppendWhole(const std::string& content, const std::string& filePath, int& err)
{
    int fd = OpenLogFile(filePath, err);
    if (fd < 0) {
        return false;
    }
    const std::string text = content + "\n";
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string GetLogLocalTimeWithMs()
{
    struct timeval now {};
    ::gettimeofday(&now, nullptr);
    return FormatLogLocalTime(now);
}

std::string FormatLogLocalTime(struct timeval now)
{
    const std::string defaultTime = "19700101000000000";
    try {
        struct tm local {};
        time_t seconds = now.tv_sec;
        if (::localtime_r(&seconds, &local) == nullptr) {
            return defaultTime;
        }
        char date[64] = {0};
        if (std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &local) == 0) {
            return defaultTime;
        }
        char stamp[96] = {0};
        std::snprintf(stamp, sizeof(stamp), "%s.%03d", date, static_cast<int>(now.tv_usec / 1000));
        return stamp;
    } catch (const std::exception&) {
        return defaultTime;
    }
}

void WriteFile(std::string content, std::string filePath)
{
    int err = 0;
    AppendWhole(content, filePath, err);
}

Logger::Logger()
    : m_messages(),
      m_logFile(GetDeliverableLogFile()),
      m_logOutString(),
      m_logLevel("DEBUG"),
      m_logFormat(" %s | %20s:%-4d | %-5s : %s"),
      m_logShowFormat(" %s | %-5s : %s")
{
}

Logger::~Logger() = default;

std::string Logger::GetLogLevel(int logLevel)
{
    switch (logLevel) {
        case ERROR:
            return "ERROR";
        case WARN:
            return "WARN";
        case INFO:
            return "INFO";
        case NONE:
            return "NONE";
        default:
            return "DEBUG";
    }
}

std::string Logger::GetLogOutString(std::string logFormat, std::string logLevel, std::string messages,
                                    const char* printFileName, int printLineNo)
{
    std::string stamp = GetLogLocalTimeWithMs();
    const char* file = printFileName == nullptr ? "" : printFileName;
    // Formatted whole, then cut at a character to the line limit.
    const size_t capacity =
        logFormat.size() + stamp.size() + std::strlen(file) + logLevel.size() + messages.size() + 64;
    std::string line(capacity, '\0');
    int written = std::snprintf(&line[0], capacity, logFormat.c_str(), stamp.c_str(), file, printLineNo,
                                logLevel.c_str(), messages.c_str());
    line.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), capacity - 1));
    CutLine(line);
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_logOutString = line;
    return line;
}

std::string Logger::GetLogShowOutString(std::string logFormat, std::string logLevel, std::string messages)
{
    std::string stamp = GetLogLocalTimeWithMs();
    const size_t capacity = logFormat.size() + stamp.size() + logLevel.size() + messages.size() + 64;
    std::string line(capacity, '\0');
    int written =
        std::snprintf(&line[0], capacity, logFormat.c_str(), stamp.c_str(), logLevel.c_str(), messages.c_str());
    line.resize(written < 0 ? 0 : std::min(static_cast<size_t>(written), capacity - 1));
    CutLine(line);
    std::lock_guard<std::mutex> guard(m_recordLock);
    m_logOutString = line;
    return line;
}

void Logger::Log(int logLevel, const char* printFileName, int printLineNo, const char* fmt, ...)
{
    const std::string setting = g_loglevel;
    if (setting.empty()) {
        return;
    }
    if ((setting == "debug" && logLevel > DEBUG) || (setting == "info" && logLevel > INFO) ||
        (setting == "warn" && logLevel > WARN) || (setting == "error" && logLevel > ERROR) ||
        (setting == "none" && logLevel >= ERROR)) {
        return;
    }
    va_list args;
    va_start(args, fmt);
    std::string messages = FormatMessage(fmt, args);
    va_end(args);
    const std::string level = GetLogLevel(logLevel);
    std::string line = level != "NONE" ? GetLogOutString(m_logFormat, level, messages, printFileName, printLineNo)
                                       : " " + messages;
    Emit(logLevel, messages, line);
}

void Logger::LogShow(int logLevel, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::string messages = FormatMessage(fmt, args);
    va_end(args);
    const std::string level = GetLogLevel(logLevel);
    std::string line = level != "NONE" ? GetLogShowOutString(m_logShowFormat, level, messages) : " " + messages;
    Emit(logLevel, messages, line);
}

void Logger::Emit(int logLevel, std::string messages, std::string line)
{
    CutLine(line);
    {
        std::lock_guard<std::mutex> guard(m_recordLock);
        m_logLevel = GetLogLevel(logLevel);
        m_messages = messages;
        m_logOutString = line;
    }
    std::lock_guard<std::mutex> output(OutputLock());
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    int err = 0;
    if (!AppendWhole(line, m_logFile, err) && err == ENOENT) {
        MakeParentDirs(m_logFile);
        AppendWhole(line, m_logFile, err);
    }
}

std::string Logger::LastMessages()
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_messages;
}

std::string Logger::LastOutString()
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_logOutString;
}

std::string Logger::LastLevel()
{
    std::lock_guard<std::mutex> guard(m_recordLock);
    return m_logLevel;
}

std::string Logger::LogFile()
{
    return m_logFile;
}
