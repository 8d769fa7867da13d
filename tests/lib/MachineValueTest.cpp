/*
 * Checks ReadMachineValue and ListMachineDirectory with QUENDAR_SYSROOT set to a temporary tree,
 * so absolute paths such as /sys/value are read from under that root. The tests cover newline
 * handling, the length cap, the errno reported for each kind of unreadable path, and sorted
 * listing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <vector>

#include "MachineValue.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

TEST(MachineValueTest, ReadsTheValueUnderTheRoot)
{
    TempDir root;
    struct Case {
        std::string content;
        std::string text;
    };
    // Exactly one trailing newline is removed and everything else, controls included, is kept; an
    // empty file gives empty text, not nullopt.
    const std::vector<Case> cases = {
        {"performance\n", "performance"},
        {"no newline", "no newline"},
        // only one line end belongs to the file's format
        {"two\n\n", "two\n"},
        {"", ""},
        {"a\tb\x1b[2J\n", "a\tb\x1b[2J"},
    };
    ScopedEnv env("QUENDAR_SYSROOT", root.Path());
    for (const Case& c : cases) {
        root.Write("sys/value", c.content);
        const MachineValueRead read = ReadMachineValue("/sys/value");
        ASSERT_TRUE(read.text.has_value()) << c.content;
        EXPECT_EQ(*read.text, c.text);
        // error stays 0 whenever text is present.
        EXPECT_EQ(read.error, 0);
    }
}

TEST(MachineValueTest, ReadsAreCapped)
{
    TempDir root;
    root.Write("proc/cmdline", std::string(3 * kMachineValueCap, 'x') + "\n");
    root.Write("proc/short", "abcdef\n");
    ScopedEnv env("QUENDAR_SYSROOT", root.Path());
    EXPECT_EQ(ReadMachineValue("/proc/cmdline").text, std::string(kMachineValueCap, 'x'));
    // The optional second argument replaces kMachineValueCap as the byte limit.
    EXPECT_EQ(ReadMachineValue("/proc/short", 3).text, std::string("abc"));
}

TEST(MachineValueTest, WhatCannotBeReadSaysWhy)
{
    TempDir root;
    root.Write("sys/dir/inside", "1\n");
    // A FIFO with no writer would block a plain open for reading.
    ASSERT_EQ(::mkfifo(root.Sub("sys/fifo").c_str(), 0600), 0);
    ScopedEnv env("QUENDAR_SYSROOT", root.Path());
    struct Case {
        const char* path;
        int error;
    };
    const std::vector<Case> cases = {
        {"/sys/missing", ENOENT},
        {"/sys/dir/inside/below", ENOTDIR},
        {"/sys/dir", EISDIR},
        // a FIFO is refused at once instead of waiting for a writer
        {"/sys/fifo", ENODEV},
    };
    // On failure text is empty and error holds the errno value.
    for (const Case& c : cases) {
        const MachineValueRead read = ReadMachineValue(c.path);
        EXPECT_FALSE(read.text.has_value()) << c.path;
        EXPECT_EQ(read.error, c.error) << c.path;
    }
}

TEST(MachineValueTest, ListsADirectorySorted)
{
    TempDir root;
    for (const char* name : {"b", "a", "c/d"}) {
        root.Write(std::string("sys/class/x/") + name, "");
    }
    ScopedEnv env("QUENDAR_SYSROOT", root.Path());
    // Entries come back sorted by name, with a subdirectory such as c listed among them; a missing
    // directory gives an empty list.
    EXPECT_EQ(ListMachineDirectory("/sys/class/x"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ListMachineDirectory("/sys/class/none").empty());
}

}  // namespace
