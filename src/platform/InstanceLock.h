// Single running copy: an advisory flock on a lock file named after the mutex. The kernel
// drops the lock when the holder dies, so a crash never leaves a stale "already running".
#pragma once

#include <string>
#include <string_view>

namespace tourview {

class InstanceLock {
  public:
    enum class Result { Acquired, AlreadyHeld, Failed };

    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Folder of the lock files: $XDG_RUNTIME_DIR when set, else /tmp.
    static std::string LockFolder();
    static std::string LockPath(std::string_view name);

    Result Acquire(std::string_view name);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // True when some other open of the lock holds it (another process, as Setup asks).
    static bool HeldElsewhere(std::string_view name);

  private:
    int fd_ = -1;
};

}  // namespace tourview
