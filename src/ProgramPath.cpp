/*
 * Finds the file a command word would run, the way a shell does. A word containing a slash is made
 * absolute through realpath. A bare name is looked up along a colon-separated search path, and the
 * first regular, executable file wins. SearchPathOf takes the search path from an environment
 * list, and falls back to the shell's default when the list has none.
 */
#include "ProgramPath.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "obfuscator.h"

namespace {

// What the system shell searches when its environment names no PATH.
const char* const kShellDefaultPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

bool RealPath(const std::string& path, std::string& resolved)
{
    // realpath writes into a caller buffer of PATH_MAX bytes.
    char buffer[PATH_MAX] = {0};
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return false;
    }
    resolved = buffer;
    return true;
}

std::string AbsolutePath(const std::string& word)
{
    std::string resolved;
    if (RealPath(word, resolved)) {
        return resolved;
    }
    // A last part that does not exist is kept as written, under its resolved
    // directory; a missing directory finds nothing.
    const auto slash = word.rfind('/');
    // "/x" has its slash at 0, so its directory is "/". "bin/" has an empty name and finds
    // nothing.
    const std::string dir = slash == 0 ? "/" : word.substr(0, slash);
    const std::string name = word.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || !RealPath(dir, resolved)) {
        return std::string();
    }
    // The check for a root directory avoids a doubled slash: "/x" gives "/x", not "//x".
    return (resolved == "/" ? "" : resolved) + "/" + name;
}

bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    // stat follows links to the target, and access checks execute permission for the real user.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string SearchAlong(const std::string& name, const std::string& searchPath)
{
    if (searchPath.empty()) {
        return std::string();
    }
    std::string::size_type start = 0;
    for (;;) {
        const auto end = searchPath.find(':', start);
        std::string dir = searchPath.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty entry, as in "a::b" or a leading colon, means the current directory.
        if (dir.empty()) {
            dir = ".";
        }
        const std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) {
            return candidate;
        }
        if (end == std::string::npos) {
            return std::string();
        }
        start = end + 1;
    }
}

}  // namespace

std::string ResolveProgramPath(const std::string& word, const std::string& searchPath)
{
    if (word.empty()) {
        return std::string();
    }
    // Any slash, even in "./x", skips the search entirely.
    if (word.find('/') != std::string::npos) {
        return AbsolutePath(word);
    }
    return SearchAlong(word, searchPath);
}

std::string SearchPathOf(const std::vector<std::string>& envWords)
{
    const std::string key = "PATH=";
    for (const std::string& word : envWords) {
        // The first PATH= word wins. A PATH= with an empty value returns an empty path, and
        // SearchAlong finds nothing along it.
        if (word.compare(0, key.size(), key) == 0) {
            return word.substr(key.size());
        }
    }
    return kShellDefaultPath;
}

std::string SystemSearchPathWord()
{
    // The returned word names only system directories.
    return OBFUSCATED("PATH=/usr/sbin:/usr/bin:/sbin:/bin");
}
