/*
 * Reads what hosts left in a results directory without following symbolic links anywhere.
 * ReadResultFile hands the reading to ReadRegularFile with a byte cap and turns each refused
 * outcome into one error line. The Is* tests look at the entry itself, never at a link's target.
 * SubDirectories and DirectoriesHolding walk directories with a cap on entries per directory, and
 * with a depth budget that drops by one per level.
 */
#include "ResultFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "PrintableText.h"
#include "RegularFileRead.h"

namespace fs = std::filesystem;

namespace {

// No real results directory holds more: past this a directory is not
// walked further (a host cannot make the report walk forever).
constexpr size_t kEntriesPerDirectory = 10000;

}  // namespace

bool ReadResultFile(const std::string& path, uint64_t cap, std::string& text, std::string& error)
{
    RegularFileRead read = ReadRegularFile(AT_FDCWD, path, cap);
    // The text is handed over whatever the outcome, so a caller must go by the result and not by
    // whether the text is empty.
    text = std::move(read.text);
    switch (read.outcome) {
        case RegularFileOutcome::Read:
            return true;
        case RegularFileOutcome::Link:
            error = PrintableLine(path) + ": is a symbolic link, which is not followed";
            return false;
        case RegularFileOutcome::NotRegular:
            error = PrintableLine(path) + ": not a regular file";
            return false;
        case RegularFileOutcome::TooLarge:
            error = PrintableLine(path) + ": larger than " + std::to_string(cap) + " bytes, more than such a file holds";
            return false;
        // Both of these fall through to the line below, which words the failure from the errno
        // that the read kept.
        case RegularFileOutcome::Missing:
        case RegularFileOutcome::Failed:
            break;
    }
    error = PrintableLine(path) + ": cannot be read: " + std::strerror(read.cause);
    return false;
}

bool IsDirectory(const std::string& path)
{
    std::error_code ignored;
    // On a failed lookup the error is dropped, the type is not a directory, and the answer is
    // false.
    return fs::symlink_status(path, ignored).type() == fs::file_type::directory;
}

bool IsRegularFile(const std::string& path)
{
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() == fs::file_type::regular;
}

bool IsLink(const std::string& path)
{
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() == fs::file_type::symlink;
}

std::vector<std::string> SubDirectories(const std::string& dir, size_t limit)
{
    std::vector<std::string> out;
    std::error_code error;
    fs::directory_iterator it(dir, error);
    size_t seen = 0;
    // Seen counts every entry, not only the directories kept, so a directory full of files also
    // stops after kEntriesPerDirectory entries; an iteration error ends the walk with what was
    // gathered.
    for (; !error && it != fs::directory_iterator() && seen < kEntriesPerDirectory; it.increment(error), ++seen) {
        std::error_code ignored;
        if (it->symlink_status(ignored).type() == fs::file_type::directory) {
            out.push_back(it->path().filename().string());
        }
    }
    // Sorting before trimming keeps the first names in order rather than the first the system
    // listed.
    std::sort(out.begin(), out.end());
    if (out.size() > limit) {
        out.resize(limit);
    }
    return out;
}

std::vector<std::string> DirectoriesHolding(const std::string& root, const std::string& name, int depth)
{
    std::vector<std::string> out;
    if (!IsDirectory(root)) {
        return out;
    }
    // The root is added before anything below it.
    if (IsRegularFile(root + "/" + name)) {
        out.push_back(root);
    }
    if (depth > 0) {
        // Depth 0 checks the root alone; depth 1 also checks each of its subdirectories.
        for (const std::string& sub : SubDirectories(root, kEntriesPerDirectory)) {
            for (std::string& found : DirectoriesHolding(root + "/" + sub, name, depth - 1)) {
                out.push_back(std::move(found));
            }
        }
    }
    return out;
}
