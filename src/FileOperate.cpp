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
#include <sstream>

#include "Logger.h"
#include "PrintableText.h"
#include "obfuscator.h"

namespace {
Logger log;
String innerStr;

constexpr size_t kCopyChunk = 1048576;

bool StatOf(const std::string& path, struct stat& st)
{
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
// The name holds a regular file itself (not a link to one), or nothing.
bool IsPlainFileOrMissing(const std::string& path)
{
    struct stat st {};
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
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

std::string FileOperate::_RawContent(std::string filePath)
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
        if (row < 1 || row > static_cast<int>(lines.size())) {
            continue;
        }
        for (int col : colVec) {
            std::string field = m_str->GetSplitSubStr(lines[static_cast<size_t>(row - 1)], col, split);
            if (!field.empty()) {
                fields.push_back(field);
            }
        }
    }
    return m_str->transferVectoStr(fields);
}

std::optional<std::vector<std::pair<std::string, std::string>>> FileOperate::ReadFilePairStr(
    std::string filePath, std::string skipStatsStr, std::string colonValueName)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    struct stat st {};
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
        line = m_str->RemoveSpaceBothEnd(line);
        if (m_str->CheckStartsWiteStr(line, skipStatsStr)) {
            continue;
        }
        if (line.find(':') == std::string::npos) {
            continue;
        }
        std::string name = m_str->RemoveSpaceBothEnd(m_str->GetSplitSubStr(line, 1, ':'));
        std::string value = m_str->GetSplitSubStr(line, 2, ':');
        if (!colonValueName.empty() && name == colonValueName) {
            std::vector<std::string> pieces;
            m_str->StringSplit(line, ':', pieces);
            for (size_t i = 2; i < pieces.size() && !pieces[i].empty(); ++i) {
                value += ":" + pieces[i];
            }
        }
        pairs.emplace_back(name, m_str->RemoveSpaceBothEnd(value));
    }
    return pairs;
}

bool FileOperate::WriteFile(std::string filepath, std::string writeContent, int writeFlag)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    switch (writeFlag) {
        case 0:
            flags |= O_APPEND;
            break;
        case 1:
            flags |= O_TRUNC;
            break;
        case 2:
            // Compared with the whole content: a text ending in a newline is
            // found again, so repeating the call never appends it twice.
            // Only a regular file is read for that (a FIFO would block).
            if (IsPlainFileOrMissing(filepath) &&
                (ReadFile(filepath).find(writeContent) != std::string::npos ||
                 _RawContent(filepath).find(writeContent) != std::string::npos)) {
                return true;
            }
            flags |= O_APPEND;
            break;
        case 3:
            std::cout << writeContent << std::endl;
            return static_cast<bool>(std::cout);
        default:
            return false;
    }
    // A result lands only in a regular file: a link planted at the name is
    // not followed and a FIFO there cannot hang the run.
    const int fd = ::open(filepath.c_str(), flags, 0644);
    if (fd < 0) {
        const int err = errno;
        const std::string fmt = OBFUSCATED("open file %s failed: %s");
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str(), std::strerror(err));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        const std::string fmt = OBFUSCATED("open file %s failed: %s");
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str(), std::strerror(EINVAL));
        return false;
    }
    const int blocking = ::fcntl(fd, F_GETFL);
    if (blocking >= 0) {
        ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK);
    }
    int err = 0;
    const char* data = writeContent.data();
    size_t left = writeContent.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            err = errno;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    // Some filesystems report a full disk only when the file is closed.
    if (::close(fd) != 0 && err == 0 && errno != EINTR) {
        err = errno;
    }
    if (err != 0) {
        const std::string fmt = OBFUSCATED("write file %s failed: %s");
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str(), std::strerror(err));
        return false;
    }
    return true;
}

bool FileOperate::ReplaceStrFile(std::string filepath, std::string oldStr, std::string newStr)
{
    if (!isFile(filepath)) {
        return false;
    }
    return WriteFile(filepath, m_str->ReplaceSub(ReadFile(filepath), oldStr, newStr, 0), 1);
}

bool FileOperate::WriteBin2HeaderFile(std::string filepath, const unsigned char* writeContent, int wirteLen,
                                      std::string statFile)
{
    log.Log(DEBUG, "FileOperate.cpp", __LINE__, "WriteBin2HeaderFile: %s", filepath.c_str());
    std::ofstream out(filepath, std::ios::out | std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        const std::string fmt = OBFUSCATED("write to %s failed.");
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str());
        return true;
    }
    if (wirteLen > 0 && writeContent != nullptr) {
        out.write(reinterpret_cast<const char*>(writeContent), static_cast<std::streamsize>(wirteLen));
    }
    out.close();
    if (out.fail()) {
        // A short write (disk full) must not leave a truncated archive that
        // a later run would take for the real one.
        const std::string fmt = OBFUSCATED("write to %s failed.");
        log.LogShow(ERROR, fmt.c_str(), filepath.c_str());
        std::remove(filepath.c_str());
        return true;
    }
    if (!statFile.empty() && isFile(statFile)) {
        return !setFileStat(filepath, statFile);
    }
    return false;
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
    if (dstFd >= 0 && (::fstat(dstFd, &dstStat) != 0 || !S_ISREG(dstStat.st_mode))) {
        ::close(dstFd);
        std::fclose(src);
        return false;
    }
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
    if (std::ferror(src) != 0) {
        whole = false;
    }
    std::free(buffer);
    std::fclose(src);
    if (std::fclose(dst) != 0) {
        whole = false;
    }
    if (!whole) {
        // A partial copy is not a copy.
        return false;
    }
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
    if (path.find('/') == std::string::npos) {
        return path;
    }
    return m_str->GetSplitSubStr(path, -1, '/');
}
