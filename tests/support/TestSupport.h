// Fixtures shared by the tests: a temporary folder, a describable machine, and a recorder
// for message boxes and beeps.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "MessageBoxes.h"
#include "SystemFacts.h"

namespace tourview::test {

// A fresh folder under $TMPDIR, removed with everything in it on destruction.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& contents) const;
    std::string Read(const std::string& name) const;

  private:
    std::string path_;
};

// A machine as the test describes it; by default one that passes every check.
class FakeSystemFacts : public SystemFacts {
  public:
    std::uint64_t memory = 512ull * 1024 * 1024;
    ScreenFacts screen{1024, 768, 32};
    OsVersion version{OsFamily::Linux, 6, 1, 0, "6.1.0-test"};
    bool vector = true;

    std::uint64_t TotalPhysicalMemory() override { return memory; }
    ScreenFacts Screen() override { return screen; }
    OsVersion Version() override { return version; }
    bool HasVectorUnit() override { return vector; }
};

// Records every box and beep while alive; answers boxes from a script (then OK/Cancel/No).
class MessageBoxRecorder {
  public:
    MessageBoxRecorder();
    ~MessageBoxRecorder();

    std::vector<MessageBoxRequest> boxes;
    std::deque<MsgResult> answers;
    int beeps = 0;

    // "caption: text" of each box, in order.
    std::vector<std::string> Lines() const;

  private:
    MessageBoxHandler previousBoxes_;
    BeepHandler previousBeep_;
};

// A well-formed Standard MIDI File that plays nothing for `seconds` (at most 4 minutes):
// a tune for tests that need one but no sound.
std::string SilentTune(int seconds);

}  // namespace tourview::test
