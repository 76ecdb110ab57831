/*
 * Keeps a program to one running copy by holding an exclusive flock on a named file for as long as
 * the descriptor stays open. Acquire never waits, and the probe takes and drops its own lock
 * through a separate open.
 */
#include "InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace tourview {

std::string InstanceLock::LockFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime == '/') return runtime;
    return "/tmp";
}

std::string InstanceLock::LockPath(std::string_view name) {
    return LockFolder() + "/" + std::string(name);
}

InstanceLock::Result InstanceLock::Acquire(std::string_view name) {
    // A second call on the same object succeeds at once, without looking at the name.
    if (fd_ >= 0) return Result::Acquired;
    // O_NOFOLLOW: the fallback folder is world-writable. O_CLOEXEC: programs we start
    // (a browser) must not inherit the lock.
    int fd = ::open(LockPath(name).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    // flock needs no write access, so a file that this user may only read still serves.
    if (fd < 0) fd = ::open(LockPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return Result::Failed;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Result::AlreadyHeld : Result::Failed;
    }
    fd_ = fd;
    return Result::Acquired;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

// A shared probe conflicts only with an exclusive holder, so two probes do not report each other.
bool InstanceLock::HeldElsewhere(std::string_view name) {
    int fd = ::open(LockPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool held = false;
    while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        held = errno == EWOULDBLOCK;
        break;
    }
    ::close(fd);  // closing drops our probe lock
    return held;
}

}  // namespace tourview
