#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProcessTree.h"

namespace {

bool Contains(const std::vector<int>& pids, int pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A child that starts a grandchild (which ignores SIGTERM) and then waits.
pid_t StartTree(int pipeToParent)
{
    const pid_t child = fork();
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            signal(SIGTERM, SIG_IGN);
            const int self = getpid();
            if (write(pipeToParent, &self, sizeof(self)) != sizeof(self)) {
                _exit(1);
            }
            pause();
            _exit(0);
        }
        pause();
        _exit(0);
    }
    return child;
}

TEST(ProcessTreeTest, TellsRunningFromEndedAndZombie)
{
    EXPECT_TRUE(ProcessTree::IsRunning(getpid()));
    EXPECT_FALSE(ProcessTree::IsRunning(0));
    EXPECT_FALSE(ProcessTree::IsRunning(-1));
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    ASSERT_GT(child, 0);
    // Not reaped yet: a zombie, which runs no more.
    for (int i = 0; i < 200 && ProcessTree::IsRunning(child); ++i) {
        usleep(10000);
    }
    EXPECT_FALSE(ProcessTree::IsRunning(child));
    waitpid(child, nullptr, 0);
    EXPECT_FALSE(ProcessTree::IsRunning(child));
}

// The grandchild outlives its parent and ignores SIGTERM: as the run's
// reaper, this process still finds it and stops it.
TEST(ProcessTreeTest, StopsChildrenAndGrandchildrenThatIgnoreTerm)
{
    ProcessTree::AdoptOrphans();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = StartTree(fds[1]);
    ASSERT_GT(child, 0);
    int grandchild = 0;
    ASSERT_EQ(read(fds[0], &grandchild, sizeof(grandchild)), static_cast<ssize_t>(sizeof(grandchild)));
    close(fds[0]);
    close(fds[1]);

    const auto live = ProcessTree::LiveDescendants(getpid());
    EXPECT_TRUE(Contains(live, child));
    EXPECT_TRUE(Contains(live, grandchild));

    EXPECT_TRUE(ProcessTree::StopDescendants(getpid(), 200, 5000));
    EXPECT_FALSE(ProcessTree::IsRunning(grandchild));
    EXPECT_TRUE(ProcessTree::LiveDescendants(getpid()).empty());
    // Whatever the outcome, nothing of the test stays behind.
    kill(grandchild, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace
