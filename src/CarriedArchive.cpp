#include "CarriedArchive.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileOperate.h"
#include "LinuxOperate.h"
#include "Logger.h"
#include "ProgramPath.h"
#include "obfuscator.h"

static Logger log;
static String innerStr;

namespace CarriedUnpack {

namespace {

struct Compression {
    const char* magic;
    size_t magicLength;
    const char* tarOption;
};

// first bytes                       tar option
const Compression kCompressions[] = {
    {"\xfd" "7zXZ\0", 6, "-xJf"},
    {"\x1f\x8b", 2, "-xzf"},
};

std::string FirstFile(const std::vector<std::string>& candidates)
{
    FileOperate files;
    for (const std::string& path : candidates) {
        if (files.isFile(path)) {
            return path;
        }
    }
    return "";
}

}  // namespace

std::string TarExtractOption(const unsigned char* bytes, unsigned long length)
{
    for (const Compression& compression : kCompressions) {
        if (length >= compression.magicLength && std::memcmp(bytes, compression.magic, compression.magicLength) == 0) {
            return compression.tarOption;
        }
    }
    return "-xf";
}

bool MakePrivateDirectory(std::string& path)
{
    std::vector<char> buffer(path.begin(), path.end());
    buffer.push_back('\0');
    const bool made = ::mkdtemp(buffer.data()) != nullptr;
    path = buffer.data();
    return made;
}

bool Unpack(const std::string& dir, const CarriedArchive& archive, const UnpackedCheck& check, std::string& reason)
{
    const std::string file = dir + "/" + archive.fileName;
    const std::string tar = FirstFile({OBFUSCATED("/usr/bin/tar"), OBFUSCATED("/bin/tar")});
    if (tar.empty()) {
        log.LogShow(ERROR, "tar is needed to unpack the carried tool (looked in /usr/bin and /bin)");
    } else {
        FileOperate files;
        // A block that could not be written whole leaves nothing for tar to
        // unpack; the check below then names what is missing.
        files.WriteBlock(file, archive.bytes, archive.length, archive.templateFile);
        // tar starts the decompressor through the search path; the files
        // stay the running user's own.
        LinuxOperate runner("");
        runner.Execute(tar,
                       {"tar", OBFUSCATED("--no-same-owner"), TarExtractOption(archive.bytes, archive.length), file,
                        "-C", dir},
                       SystemSearchPathWord());
    }
    return check(reason);
}

}  // namespace CarriedUnpack
