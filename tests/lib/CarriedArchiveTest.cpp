/*
 * Checks the carried-archive unpacker from three sides: the tar extract option picked from an
 * archive's first bytes, private work directories made from a template ending in XXXXXX, and the
 * unpack itself. MakeArchive builds real archives with the system tar, stamped with another uid,
 * so Unpack runs on compressed data that tar really produced. Each unpack test first makes its
 * directory with MakePrivateDirectory, then calls Unpack with a check callback. The cases show
 * that the callback, not tar's exit status, decides Unpack's result and fills its reason.
 */
#include "CarriedArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RunCommand.h"
#include "ShellQuote.h"
#include "TempDir.h"

namespace {

// The bytes of an archive that tar makes of `top` (a directory below
// `scratch` holding one executable, owned by a user that is not us) with
// the compression option given.
std::vector<unsigned char> MakeArchive(const TempDir& scratch, const std::string& top, const std::string& option)
{
    // The tool goes under src/<top>/bin so the archive holds top as its one member; mode 0755 is
    // what the later X_OK check relies on.
    scratch.Write("src/" + top + "/bin/tool", "#!/bin/sh\necho carried\n");
    ::chmod(scratch.Sub("src/" + top + "/bin/tool").c_str(), 0755);
    const std::string archive = scratch.Sub("archive");
    // --owner and --group write uid and gid 4242 into the headers, so the unpack test can see that
    // extracted files end up owned by the running user instead. option ends in f, so the archive
    // path must follow it directly.
    const CommandResult made = RunCommand("tar --owner=4242 --group=4242 " + option + " " + ShellQuote(archive) +
                                          " -C " + ShellQuote(scratch.Sub("src")) + " " + ShellQuote(top));
    // ASSERT_* only works in functions returning void, so a failed tar is reported here and the
    // caller goes on with whatever bytes the file holds.
    EXPECT_EQ(made.status, 0) << made.err;
    std::ifstream in(archive, std::ios::binary);
    // istreambuf_iterator copies every byte as stored, skipping no whitespace, which binary
    // archive data needs.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CarriedArchive, TheCompressionIsToldByTheFirstBytes)
{
    struct Case {
        std::vector<unsigned char> bytes;
        std::string option;
    };
    // Each case pairs a byte prefix with the option expected. The six-byte prefix gives -xJf and
    // the three-byte one -xzf. The same six bytes cut to five, a lone first byte, plain text and
    // an empty buffer all give -xf, so only a whole prefix picks a compressor.
    const Case cases[] = {
        {{0xfd, '7', 'z', 'X', 'Z', 0x00, 0x00}, "-xJf"},
        {{0x1f, 0x8b, 0x08}, "-xzf"},
        {{0xfd, '7', 'z', 'X', 'Z'}, "-xf"},  // cut short
        {{0x1f}, "-xf"},
        {{'u', 's', 't', 'a', 'r'}, "-xf"},
        {{}, "-xf"},
    };
    for (const Case& c : cases) {
        // For the empty case data() may be null with size 0, and the expected answer is still the
        // plain -xf.
        EXPECT_EQ(CarriedUnpack::TarExtractOption(c.bytes.data(), c.bytes.size()), c.option);
    }
}

TEST(CarriedArchive, PrivateDirectoriesAreNewAndClosedToOthers)
{
    TempDir scratch;
    std::string first = scratch.Sub("carried.XXXXXX");
    // second starts from the same template, so the test shows that two calls on one template give
    // two distinct directories and rewrite the string in place.
    std::string second = first;
    ASSERT_TRUE(CarriedUnpack::MakePrivateDirectory(first));
    ASSERT_TRUE(CarriedUnpack::MakePrivateDirectory(second));
    EXPECT_NE(first, second);
    struct stat status {};
    ASSERT_EQ(::lstat(first.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask 07777 also takes in the setuid, setgid and sticky bits, so the mode must be exactly
    // 0700.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, ::geteuid());

    // The template's parent does not exist, so the call must fail rather than create the missing
    // path.
    std::string missing = scratch.Sub("no/such/dir/carried.XXXXXX");
    EXPECT_FALSE(CarriedUnpack::MakePrivateDirectory(missing));
}

TEST(CarriedArchive, UnpacksXzAndGzipAsTheRunningUsersOwn)
{
    // Both compression options run through the whole check, each in a fresh TempDir.
    for (const std::string option : {"-cJf", "-czf"}) {
        TempDir scratch;
        const std::vector<unsigned char> bytes = MakeArchive(scratch, "Tools", option);
        std::string dir = scratch.Sub("work.XXXXXX");
        ASSERT_TRUE(CarriedUnpack::MakePrivateDirectory(dir));
        const std::string tool = dir + "/Tools/bin/tool";
        int checks = 0;
        std::string reason;
        const CarriedArchive archive{bytes.data(), bytes.size(), "tools.tar", "/usr/bin/env"};
        const bool unpacked = CarriedUnpack::Unpack(
            dir, archive,
            [&](std::string&) {
                ++checks;
                return ::access(tool.c_str(), X_OK) == 0;
            },
            reason);
        EXPECT_TRUE(unpacked) << option;
        // One call only: Unpack runs the check once, after extracting.
        EXPECT_EQ(checks, 1);
        struct stat status {};
        ASSERT_EQ(::lstat(tool.c_str(), &status), 0) << option;
        // The extracted file belongs to the euid, not to the 4242 stored in the archive headers.
        EXPECT_EQ(status.st_uid, ::geteuid()) << option;
        // The archive file itself took the template's owner and mode.
        ASSERT_EQ(::lstat((dir + "/tools.tar").c_str(), &status), 0);
        EXPECT_EQ(status.st_size, static_cast<off_t>(bytes.size()));
        EXPECT_EQ(status.st_mode & 0777, 0755u);
    }
}

TEST(CarriedArchive, WhatWasMadeIsJudgedByTheCheckAlone)
{
    TempDir scratch;
    const std::vector<unsigned char> good = MakeArchive(scratch, "Tools", "-cJf");
    // Starts with the same six-byte prefix as the good archive, so -xJf is chosen, but tar is then
    // handed data that is not a valid compressed stream.
    const std::vector<unsigned char> garbage = {0xfd, '7', 'z', 'X', 'Z', 0x00, 'n', 'o', 't', ' ', 'x', 'z'};
    struct Case {
        const std::vector<unsigned char>* bytes;
        bool accept;
        bool expected;
        std::string reason;
    };
    const Case cases[] = {
        {&good, true, true, ""},
        {&good, false, false, "refused by the tool"},
        {&garbage, true, true, ""},  // the check, not tar's status, decides
        {&garbage, false, false, "refused by the tool"},
    };
    for (const Case& c : cases) {
        // Every case gets a new private directory under the same scratch; the XXXXXX part keeps
        // the names apart.
        std::string dir = scratch.Sub("work.XXXXXX");
        ASSERT_TRUE(CarriedUnpack::MakePrivateDirectory(dir));
        std::string reason;
        const CarriedArchive archive{c.bytes->data(), c.bytes->size(), "tools.tar.xz", ""};
        const bool result = CarriedUnpack::Unpack(
            dir, archive,
            [&c](std::string& why) {
                if (!c.accept) {
                    why = "refused by the tool";
                }
                return c.accept;
            },
            reason);
        EXPECT_EQ(result, c.expected);
        // reason holds exactly the check's text on refusal and stays empty on acceptance, even for
        // the garbage archive.
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
