/*
 * Wraps file access for the suite: existence and type checks through stat, whole-file reads, line
 * reads over glob matches, field and colon-pair parsing, and writes. Write is the core writer. It
 * opens with O_NOFOLLOW and O_NONBLOCK, checks that the descriptor is a regular file, clears
 * O_NONBLOCK and writes in a loop, and WriteFile and ReplaceStrFile go through it. WriteBlock and
 * fileCopy write binary data and can then copy owner, mode and times from another file with
 * setFileStat. Write and WriteBlock log failures through the file's Logger and also return the
 * reason.
 */
#include "FileOperate.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "Logger.h"
#include "PrintableText.h"
#include "Text.h"
#include "obfuscator.h"

namespace {
// One logger, shared by every function in this file.
Logger log;
String innerStr;

// fileCopy moves data in chunks of 1 MiB.
constexpr size_t kCopyChunk = 1048576;

bool StatOf(const std::string& path, struct stat& st)
{
    // An empty path is refused before stat is called.
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
// The name holds a regular file itself (not a link to one), or nothing.
bool IsPlainFileOrMissing(const std::string& path)
{
    struct stat st {};
    // lstat examines the name itself. Any error other than ENOENT, such as a permission denial,
    // counts as neither a plain file nor a missing one.
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISREG(st.st_mode);
}
}  // namespace

FileOperate::FileOperate() : m_str(new String()) {}

FileOperate::~FileOperate() = default;

bool FileOperate::ExistFile(std::string filepath)
{
    struct stat st {};
    return StatOf(filepath, st);
}

bool FileOperate::isDir(std::string path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISDIR(st.st_mode);
}

bool FileOperate::isFile(std::string path)
{
    struct stat st {};
    return StatOf(path, st) && S_ISREG(st.st_mode);
}

std::string FileOperate::ReadFile(std::string filePath)
{
    struct stat st {};
    // A file that stat cannot see reads as empty, just like an empty file.
    if (!StatOf(filePath, st)) {
        return std::string();
    }
    std::ifstream in(filePath, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return std::string();
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    // One trailing newline is dropped, so a one-line file reads as its bare value. RawContent
    // keeps that newline.
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string FileOperate::RawContent(std::string filePath)
{
    std::ifstream in(filePath, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return std::string();
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> FileOperate::GetFileInfo(std::string path)
{
    std::vector<std::string> lines;
    glob_t matches {};
    // GLOB_TILDE expands a leading '~'. A pattern that matches nothing, or fails, yields no lines;
    // otherwise the lines of all matches are joined in glob's sorted order.
    if (::glob(path.c_str(), GLOB_TILDE, nullptr, &matches) == 0) {
        for (size_t i = 0; i < matches.gl_pathc; ++i) {
            std::ifstream in(matches.gl_pathv[i]);
            if (!in.is_open()) {
                // A name a pattern matched is whatever the directory's owner chose.
                std::cout << "open failed with " << PrintableText(matches.gl_pathv[i]) << std::endl;
                continue;
            }
            std::string line;
            while (std::getline(in, line)) {
                lines.push_back(line);
            }
        }
    }
    ::globfree(&matches);
    return lines;
}

std::string FileOperate::GetFileAwk(std::string path, char split, std::vector<int> rowVec, std::vector<int> colVec)
{
    const std::vector<std::string> lines = GetFileInfo(path);
    std::vector<std::string> fields;
    for (int row : rowVec) {
        // Rows are numbered from 1, and a row outside the file is skipped rather than refused.
        if (row < 1 || row > static_cast<int>(lines.size())) {
            continue;
        }
        for (int col : colVec) {
            // Empty fields are dropped before the remaining words are joined.
            std::string field = Text::PieceAt(Text::Split(lines[static_cast<size_t>(row - 1)], split), col);
            if (!field.empty()) {
                fields.push_back(field);
            }
        }
    }
    return Text::JoinWords(fields);
}

std::optional<std::vector<std::pair<std::string, std::string>>> FileOperate::ReadFilePairStr(
    std::string filePath, std::string skipStatsStr, std::string colonValueName)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    struct stat st {};
    // A missing file yields an empty list, while one that exists but cannot be opened yields
    // nullopt, so callers can tell the two apart.
    if (!StatOf(filePath, st)) {
        return pairs;
    }
    std::ifstream in(filePath);
    if (!in.is_open()) {
        log.LogShow(ERROR, "open %s failed", filePath.c_str());
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
        line = Text::TrimSpaces(line);
        if (Text::StartsWith(line, skipStatsStr)) {
            continue;
        }
        // A line without a colon holds no pair and is skipped.
        if (line.find(':') == std::string::npos) {
            continue;
        }
        const std::vector<std::string> pieces = Text::Split(line, ':');
        std::string name = Text::TrimSpaces(Text::PieceAt(pieces, 1));
        std::string value = Text::PieceAt(pieces, 2);
        // For the field named colonValueName, the value may itself hold colons, so the later
        // pieces are joined back with ':'. The joining stops at the first empty piece.
        if (!colonValueName.empty() && name == colonValueName) {
            for (size_t i = 2; i < pieces.size() && !pieces[i].empty(); ++i) {
                value += ":" + pieces[i];
            }
        }
        pairs.emplace_back(name, Text::TrimSpaces(value));
    }
    return pairs;
}

namespace {
// The ERROR line of a failed write, and the result that carries its reason.
WriteResult Failed(const std::string& fmt, const std::string& filepath, const std::string& reason)
{
    log.LogShow(ERROR, fmt.c_str(), filepath.c_str(), reason.c_str());
    // The same text is both logged and returned, so the caller can show the reason without reading
    // the log.
    return {false, Text::Format(fmt.c_str(), filepath.c_str(), reason.c_str())};
}
}  // namespace

WriteResult FileOperate::Write(const std::string& filepath, const std::string& writeContent, WriteMode mode)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no reader. It is cleared again
    // once the file is known to be regular.
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (mode) {
        case WriteMode::Append:
            flags |= O_APPEND;
            break;
        case WriteMode::Replace:
            flags |= O_TRUNC;
            break;
        case WriteMode::AppendUnlessContained:
            // Compared with the whole content: a text ending in a newline is
            // found again, so repeating the call never appends it twice.
            // Only a regular file is read for that (a FIFO would block).
            if (IsPlainFileOrMissing(filepath) &&
                (ReadFile(filepath).find(writeContent) != std::string::npos ||
                 RawContent(filepath).find(writeContent) != std::string::npos)) {
                return {true, ""};
            }
            // When the content is not found, or the name is not a plain file, it is appended. The
            // open below still refuses anything but a regular file.
            flags |= O_APPEND;
            break;
        case WriteMode::StandardOutput:
            // This mode ignores filepath and adds a newline after the content.
            std::cout << writeContent << std::endl;
            if (!std::cout) {
                return {false, "standard output cannot be written"};
            }
            return {true, ""};
    }
    // A result lands only in a regular file: a link planted at the name is
    // not followed and a FIFO there cannot hang the run.
    const int fd = ::open(filepath.c_str(), flags, 0644);
    if (fd < 0) {
        const int err = errno;
        return Failed(OBFUSCATED("open file %s failed: %s"), filepath, std::strerror(err));
    }
    struct stat st {};
    // Something that opened but is not a regular file, such as a device or a FIFO with a reader,
    // is refused and reported as EINVAL.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Failed(OBFUSCATED("open file %s failed: %s"), filepath, std::strerror(EINVAL));
    }
    // Blocking mode is restored so that the write loop need not handle EAGAIN. If F_GETFL fails,
    // the flags are left as they are.
    const int blocking = ::fcntl(fd, F_GETFL);
    if (blocking >= 0) {
        ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK);
    }
    int err = 0;
    const char* data = writeContent.data();
    size_t left = writeContent.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        // EINTR retries the same write, and any other error stops the loop with its errno kept.
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        data += n;
        // write may take fewer bytes than asked, so the loop resumes right after the part already
        // written.
        left -= static_cast<size_t>(n);
    }
    // Some filesystems report a full disk only when the file is closed.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) {
        err = errno;
    }
    if (err != 0) {
        return Failed(OBFUSCATED("write file %s failed: %s"), filepath, std::strerror(err));
    }
    return {true, ""};
}

bool FileOperate::WriteFile(std::string filepath, std::string writeContent, int writeFlag)
{
    static constexpr WriteMode kModes[] = {WriteMode::Append, WriteMode::Replace, WriteMode::AppendUnlessContained,
                                           WriteMode::StandardOutput};
    // writeFlag indexes kModes: 0 is Append, 1 Replace, 2 AppendUnlessContained and 3
    // StandardOutput. Any other value fails without touching the file.
    if (writeFlag < 0 || writeFlag >= static_cast<int>(std::size(kModes))) {
        return false;
    }
    return Write(filepath, writeContent, kModes[writeFlag]).done;
}

bool FileOperate::ReplaceStrFile(std::string filepath, std::string oldStr, std::string newStr)
{
    if (!isFile(filepath)) {
        return false;
    }
    // The whole file is read, its text replaced and written back in Replace mode. The read drops
    // one trailing newline, and that newline is not written back.
    return Write(filepath, Text::Replace(ReadFile(filepath), oldStr, newStr, 0), WriteMode::Replace).done;
}

WriteResult FileOperate::WriteBlock(const std::string& filepath, const unsigned char* bytes, size_t length,
                                    const std::string& attributesFrom)
{
    QUENDAR_LOG(DEBUG, "WriteBin2HeaderFile: %s", filepath.c_str());
    const std::string fmt = OBFUSCATED("write to %s failed.");
    std::ofstream out(filepath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str());
        return {false, Text::Format(fmt.c_str(), filepath.c_str())};
    }
    // Null bytes or a zero length write nothing, which leaves an empty, truncated file.
    if (length > 0 && bytes != nullptr) {
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
    }
    out.close();
    if (out.fail()) {
        // A short write (disk full) must not leave a truncated archive that
        // a later run would take for the real one.
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str());
        std::remove(filepath.c_str());
        return {false, Text::Format(fmt.c_str(), filepath.c_str())};
    }
    // Attributes are copied only when attributesFrom names an existing regular file. A missing
    // source is no error, but a failed copy is.
    if (!attributesFrom.empty() && isFile(attributesFrom) && !setFileStat(filepath, attributesFrom)) {
        return {false, "the owner, mode and times of " + attributesFrom + " could not be given to " + filepath};
    }
    return {true, ""};
}

bool FileOperate::WriteBin2HeaderFile(std::string filepath, const unsigned char* writeContent, int wirteLen,
                                      std::string statFile)
{
    // A negative length is treated as zero.
    const size_t length = wirteLen > 0 ? static_cast<size_t>(wirteLen) : 0;
    return !WriteBlock(filepath, writeContent, length, statFile).done;
}

bool FileOperate::fileCopy(std::string pathSrc, std::string pathDst)
{
    std::FILE* src = std::fopen(pathSrc.c_str(), "rb");
    if (src == nullptr) {
        return false;
    }
    // Like a result: only into a regular file, never through a link.
    const int dstFd = ::open(pathDst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat dstStat {};
    // If the open failed, dstFd is negative and the fdopen step below reports the failure.
    if (dstFd >= 0 && (::fstat(dstFd, &dstStat) != 0 || !S_ISREG(dstStat.st_mode))) {
        ::close(dstFd);
        std::fclose(src);
        return false;
    }
    // Once fdopen succeeds, the FILE owns the descriptor, and fclose closes it.
    std::FILE* dst = dstFd < 0 ? nullptr : ::fdopen(dstFd, "wb");
    if (dst == nullptr) {
        if (dstFd >= 0) {
            ::close(dstFd);
        }
        std::fclose(src);
        return false;
    }
    char* buffer = static_cast<char*>(std::malloc(kCopyChunk));
    if (buffer == nullptr) {
        std::fclose(src);
        std::fclose(dst);
        return false;
    }
    bool whole = true;
    size_t n = 0;
    while ((n = std::fread(buffer, 1, kCopyChunk, src)) > 0) {
        if (std::fwrite(buffer, 1, n, dst) != n) {
            whole = false;
            break;
        }
    }
    // fread returns 0 both at end of file and on an error, and ferror tells the two apart.
    if (std::ferror(src) != 0) {
        whole = false;
    }
    std::free(buffer);
    std::fclose(src);
    // fclose flushes buffered data, so a late write failure shows up here.
    if (std::fclose(dst) != 0) {
        whole = false;
    }
    if (!whole) {
        // A partial copy is not a copy.
        return false;
    }
    // The copy counts as made whatever setFileStat returns.
    setFileStat(pathDst, pathSrc);
    return true;
}

bool FileOperate::setFileStat(std::string pathDst, std::string pathSrc)
{
    if (!isFile(pathDst) || !isFile(pathSrc)) {
        return false;
    }
    struct stat st {};
    if (::stat(pathSrc.c_str(), &st) != 0) {
        return false;
    }
    // The first step to fail stops the rest. The order is owner, then the mode bits under 07777
    // (permissions, set-id and sticky), then access and modification times.
    if (::chown(pathDst.c_str(), st.st_uid, st.st_gid) != 0) {
        return false;
    }
    if (::chmod(pathDst.c_str(), st.st_mode & 07777) != 0) {
        return false;
    }
    struct utimbuf times {};
    times.actime = st.st_atime;
    times.modtime = st.st_mtime;
    return ::utime(pathDst.c_str(), &times) == 0;
}

std::string FileOperate::GetPathBaseName(std::string path)
{
    // A path without '/' is returned whole.
    if (path.find('/') == std::string::npos) {
        return path;
    }
    return Text::PieceAt(Text::Split(path, '/'), -1);
}
