#ifndef QUENDAR_FILEOPERATE_H
#define QUENDAR_FILEOPERATE_H

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "String.h"

// How a write treats the file it writes to.
enum class WriteMode {
    Append,                 // append (the file is created if missing)
    Replace,                // replace the content (created if missing)
    AppendUnlessContained,  // append unless the content already holds the text
    StandardOutput,         // leave the file alone: the text and a newline on standard output
};

// What a write did: done, or the reason it was not (already shown to the
// user as one ERROR line naming the file).
struct WriteResult {
    bool done = false;
    std::string error;
    explicit operator bool() const { return done; }
};

// File tests, whole-file reading, write modes, the name:value reader and
// writing a carried byte block to disk. Nothing throws.
class FileOperate {
public:
    FileOperate();
    ~FileOperate();

    bool ExistFile(std::string filepath);
    bool isDir(std::string path);
    bool isFile(std::string path);

    // Raw content with one trailing newline removed; unreadable: empty.
    std::string ReadFile(std::string filePath);
    // All lines of all files matching the wildcard pattern (with "~").
    std::vector<std::string> GetFileInfo(std::string path);
    // Fields colVec (1-based, split at split) of lines rowVec (1-based).
    std::string GetFileAwk(std::string path, char split, std::vector<int> rowVec, std::vector<int> colVec);
    // name:value lines; lines starting with skipStatsStr are comments. A
    // value ends at its next colon, except the value of `colonValueName`
    // (when given), which keeps its colons. A missing file gives no pairs;
    // an existing one that cannot be opened gives nothing, after an ERROR
    // line naming it.
    std::optional<std::vector<std::pair<std::string, std::string>>> ReadFilePairStr(
        std::string filePath, std::string skipStatsStr, std::string colonValueName = "");

    // writeContent, unchanged, written as `mode` says; only into a regular
    // file, never through a link planted at the name.
    WriteResult Write(const std::string& filepath, const std::string& writeContent, WriteMode mode);
    // writeFlag 0 to 3 as the WriteMode values in order; anything else
    // writes nothing. True when the whole content reached the file.
    bool WriteFile(std::string filepath, std::string writeContent, int writeFlag);
    bool ReplaceStrFile(std::string filepath, std::string oldStr, std::string newStr);
    // A block of bytes the program carries, written whole to filepath (a
    // short write leaves no file behind), then given the owner, mode and
    // times of `attributesFrom` when that names a regular file.
    WriteResult WriteBlock(const std::string& filepath, const unsigned char* bytes, size_t length,
                           const std::string& attributesFrom);
    // WriteBlock with the historical result: true when it failed.
    bool WriteBin2HeaderFile(std::string filepath, const unsigned char* writeContent, int wirteLen,
                             std::string statFile);
    bool fileCopy(std::string pathSrc, std::string pathDst);
    bool setFileStat(std::string pathDst, std::string pathSrc);

    std::string GetPathBaseName(std::string path);

    std::unique_ptr<String> m_str;

private:
    std::string RawContent(std::string filePath);
};

#endif
