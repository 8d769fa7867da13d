/*
 * Checks, as root, which paths TrustedPath::IsTrusted accepts and what TrustedPath::IsOwnTree
 * finds under a tree, then checks that FixedPlace::Place and FixedPlace::RemoveTree move and
 * delete trees without following links. Each table case builds a fresh Tree, bends one part of it,
 * calls the function under test, and checks both the verdict and that the reason contains an
 * expected fragment. `find("")` returns 0 and never npos, so an accepted case with an empty
 * fragment only checks the verdict. The FixedPlace cases need no root; they compare inode numbers
 * to show that the staged directory itself, not a copy, ends up at the fixed name.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "FixedPlace.h"
#include "TempDir.h"
#include "TrustedPath.h"

namespace {

// A uid other than root's. Handing an entry to it leaves that entry replaceable by someone other
// than root, which the trust checks must refuse.
constexpr uid_t kOtherUser = 65534;  // nobody

// A scratch tree: dir/ (0755) holding file (0755); each case bends one part.
struct Tree {
    // Members are built in declaration order, so scratch exists before dir and file are computed
    // from it; reordering these fields would read an unbuilt TempDir.
    TempDir scratch;
    std::string dir = scratch.Sub("dir");
    std::string file = dir + "/file";
    // The scratch root, dir and file all get 0755 so that a case changes exactly one thing. dir is
    // created by Write of "dir/file", which is why it is chmodded only after that call.
    Tree()
    {
        ::chmod(scratch.Path().c_str(), 0755);
        scratch.Write("dir/file", "x");
        ::chmod(dir.c_str(), 0755);
        ::chmod(file.c_str(), 0755);
    }
};

TEST(TrustedPathTest, TrustsOnlyWhatNoOtherUserCanReplace)
{
    // The chown cases need root, and the baseline case needs a root-owned tree to be trusted, so a
    // non-root run skips instead of failing.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand files to another user";
    }
    struct Case {
        const char* name;
        std::function<void(Tree&)> bend;
        std::function<std::string(Tree&)> path;
        bool trusted;
        const char* reason;  // part of the refusal
    };
    const auto file = [](Tree& t) { return t.file; };
    // The two sticky cases show the rule: with 01777 on dir, file is still trusted, since others
    // may not replace file inside a sticky directory. Judging dir itself is refused ("mode 1777"),
    // because anyone may still add entries to it.
    const Case cases[] = {
        {"root's, closed", [](Tree&) {}, file, true, ""},
        {"group may write the file", [](Tree& t) { ::chmod(t.file.c_str(), 0775); }, file, false, "mode 0775"},
        {"others may write the file", [](Tree& t) { ::chmod(t.file.c_str(), 0757); }, file, false, "mode 0757"},
        {"another user's file", [](Tree& t) { ::chown(t.file.c_str(), kOtherUser, 0); }, file, false, "owner 65534"},
        {"another user's directory", [](Tree& t) { ::chown(t.dir.c_str(), kOtherUser, 0); }, file, false,
         "owner 65534"},
        {"open directory on the way", [](Tree& t) { ::chmod(t.dir.c_str(), 0777); }, file, false, "mode 0777"},
        {"sticky open directory on the way", [](Tree& t) { ::chmod(t.dir.c_str(), 01777); }, file, true, ""},
        {"sticky open directory at the end", [](Tree& t) { ::chmod(t.dir.c_str(), 01777); },
         [](Tree& t) { return t.dir; }, false, "mode 1777"},
        {"link at the end",
         [](Tree& t) { ASSERT_EQ(::symlink(t.file.c_str(), (t.dir + "/link").c_str()), 0); },
         [](Tree& t) { return t.dir + "/link"; }, false, "symbolic link"},
        {"link on the way",
         [](Tree& t) { ASSERT_EQ(::symlink(t.dir.c_str(), t.scratch.Sub("way").c_str()), 0); },
         [](Tree& t) { return t.scratch.Sub("way/file"); }, false, "symbolic link"},
        {"missing", [](Tree&) {}, [](Tree& t) { return t.dir + "/none"; }, false, "No such file"},
        {"relative", [](Tree&) {}, [](Tree&) { return std::string("tmp/file"); }, false, "not an absolute"},
    };
    // A new Tree per case keeps a chown, chmod or link from one case out of the next; SCOPED_TRACE
    // names the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        c.bend(tree);
        std::string reason;
        // The reason is streamed on failure, so a wrong verdict shows the refusal text.
        EXPECT_EQ(TrustedPath::IsTrusted(c.path(tree), reason), c.trusted) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(TrustedPathTest, OwnTreeNamesTheFirstForeignEntry)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand files to another user";
    }
    struct Case {
        const char* name;
        std::function<void(Tree&)> bend;
        bool own;
        const char* reason;
    };
    // IsOwnTree walks everything under dir. A link inside that points at /etc counts as an entry
    // of ours and is not followed, so the tree stays own. The refusal names the foreign entry by
    // its path under the tree together with its owner.
    const Case cases[] = {
        {"all ours", [](Tree&) {}, true, ""},
        {"a link of ours inside", [](Tree& t) { ASSERT_EQ(::symlink("/etc", (t.dir + "/l").c_str()), 0); }, true,
         ""},
        {"another user's file deep inside",
         [](Tree& t) {
             // Write creates a and b on the way; only the deepest file is handed over, so the
             // refusal must name that file and not its directories.
             t.scratch.Write("dir/a/b/c", "x");
             ::chown(t.scratch.Sub("dir/a/b/c").c_str(), kOtherUser, 0);
         },
         false, "dir/a/b/c (owner 65534"},
        {"a file others may write", [](Tree& t) { ::chmod(t.file.c_str(), 0666); }, false, "mode 0666"},
        {"the top a link", [](Tree& t) { ::rename(t.dir.c_str(), (t.dir + "2").c_str());
                                          ASSERT_EQ(::symlink((t.dir + "2").c_str(), t.dir.c_str()), 0); },
         false, "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        c.bend(tree);
        std::string reason;
        EXPECT_EQ(TrustedPath::IsOwnTree(tree.dir, reason), c.own) << reason;
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

// Whatever stands at the fixed name, the staged directory ends up there and
// the old entry lands, unfollowed, in the aside directory.
TEST(FixedPlaceTest, PutsTheStagedDirectoryInPlaceOfAnything)
{
    struct Case {
        const char* name;
        std::function<void(TempDir&, const std::string& fixed)> plant;
    };
    const Case cases[] = {
        {"free name", [](TempDir&, const std::string&) {}},
        {"someone's directory", [](TempDir& s, const std::string&) { s.Write("fixed/bin/tool", "theirs"); }},
        {"link to a directory",
         [](TempDir& s, const std::string& fixed) {
             s.Write("elsewhere/bin/tool", "theirs");
             ASSERT_EQ(::symlink(s.Sub("elsewhere").c_str(), fixed.c_str()), 0);
         }},
        {"file", [](TempDir& s, const std::string&) { s.Write("fixed", "theirs"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir scratch;
        const std::string staged = scratch.Write("stage/ours/bin/tool", "ours");
        const std::string fixed = scratch.Sub("fixed");
        ::chmod(scratch.Sub("stage/ours").c_str(), 0755);
        ::chmod(scratch.Sub("stage/ours/bin").c_str(), 0755);
        c.plant(scratch, fixed);
        // The inode is taken before Place so that, afterwards, the fixed name can be shown to hold
        // this very directory, moved rather than copied.
        struct stat before {};
        ASSERT_EQ(::stat(scratch.Sub("stage/ours").c_str(), &before), 0);

        std::string reason;
        // The third argument is the aside directory. Whatever stood at fixed is expected to land
        // inside stage, which RemoveTree later deletes as a whole.
        ASSERT_TRUE(FixedPlace::Place(scratch.Sub("stage/ours"), fixed, scratch.Sub("stage"), reason)) << reason;
        struct stat after {};
        ASSERT_EQ(::lstat(fixed.c_str(), &after), 0);
        EXPECT_TRUE(S_ISDIR(after.st_mode));
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(TempDir::Read(fixed + "/bin/tool"), "ours");
        // Only the link case plants elsewhere/bin/tool. Where it exists, it must still say
        // "theirs".
        if (TempDir::Read(scratch.Sub("elsewhere/bin/tool")) != "") {
            EXPECT_EQ(TempDir::Read(scratch.Sub("elsewhere/bin/tool")), "theirs");  // not written through
        }
        // Removing stage also removes the entry that was put aside, so nothing of the old fixed
        // name is left.
        EXPECT_TRUE(FixedPlace::RemoveTree(scratch.Sub("stage")));
        EXPECT_NE(::access(scratch.Sub("stage").c_str(), F_OK), 0);
    }
}

TEST(FixedPlaceTest, RemovingATreeNeverFollowsItsLinks)
{
    TempDir scratch;
    scratch.Write("outside/keep", "kept");
    scratch.Write("tree/a/b/file", "x");
    // The tree holds a link to a directory outside it, plus a fifo. Following the link would
    // delete outside/keep, and opening the fifo for reading could block, so neither may happen.
    ASSERT_EQ(::symlink(scratch.Sub("outside").c_str(), scratch.Sub("tree/a/link").c_str()), 0);
    ASSERT_EQ(::mkfifo(scratch.Sub("tree/fifo").c_str(), 0600), 0);
    EXPECT_TRUE(FixedPlace::RemoveTree(scratch.Sub("tree")));
    EXPECT_NE(::access(scratch.Sub("tree").c_str(), F_OK), 0);
    EXPECT_EQ(TempDir::Read(scratch.Sub("outside/keep")), "kept");
    // A link given itself is removed, its target kept.
    ASSERT_EQ(::symlink(scratch.Sub("outside").c_str(), scratch.Sub("link").c_str()), 0);
    EXPECT_TRUE(FixedPlace::RemoveTree(scratch.Sub("link")));
    EXPECT_EQ(TempDir::Read(scratch.Sub("outside/keep")), "kept");
}

}  // namespace
