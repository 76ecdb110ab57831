/*
 * Checks a named lock that lets one process at a time claim a name, kept as a file in the folder
 * XDG_RUNTIME_DIR points to. A forked child plays the other process: it takes the lock, reports
 * through a pipe and sleeps until killed, while the test tries the same name from outside.
 */
#include "InstanceLock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace tourview {
namespace {

// A child process that holds the lock until killed.
class LockHolder {
  public:
    // Returns only after the child has answered, so the test never races with the child taking the
    // lock.
    explicit LockHolder(const char* name) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            InstanceLock lock;
            char ok = lock.Acquire(name) == InstanceLock::Result::Acquired ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = 0;
        // The parent has closed its own write end, so a child that dies before answering ends the
        // read with 0 instead of blocking it.
        acquired_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { Kill(); }
    bool Acquired() const { return acquired_; }
    void Kill() {
        // kill() takes 0 and -1 as whole groups of processes, so neither may reach it. This also
        // makes a second call, from the destructor, harmless.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool acquired_ = false;
};

struct InstanceLockTest : ::testing::Test {
    test::TempDir dir;
    void SetUp() override { ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1); }
};

TEST_F(InstanceLockTest, HeldByAnotherProcessUntilItDies) {
    constexpr char kName[] = "TarnwickPanoDemoRunning";
    EXPECT_FALSE(InstanceLock::HeldElsewhere(kName));
    LockHolder holder(kName);
    ASSERT_TRUE(holder.Acquired());
    EXPECT_EQ(InstanceLock::LockPath(kName), dir.File(kName));

    InstanceLock mine;
    EXPECT_EQ(mine.Acquire(kName), InstanceLock::Result::AlreadyHeld);
    EXPECT_FALSE(mine.Held());
    EXPECT_TRUE(InstanceLock::HeldElsewhere(kName));

    holder.Kill();  // the kernel drops a dead holder's lock: no stale "already running"
    EXPECT_FALSE(InstanceLock::HeldElsewhere(kName));
    EXPECT_EQ(mine.Acquire(kName), InstanceLock::Result::Acquired);
    mine.Release();
    EXPECT_FALSE(InstanceLock::HeldElsewhere(kName));
}

TEST_F(InstanceLockTest, RefusesToFollowASymlinkPlantedInTheLockFolder) {
    dir.Write("target", "not to be touched");
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("Planted").c_str()), 0);
    InstanceLock lock;
    EXPECT_EQ(lock.Acquire("Planted"), InstanceLock::Result::Failed);
    EXPECT_EQ(dir.Read("target"), "not to be touched");
}

}  // namespace
}  // namespace tourview
