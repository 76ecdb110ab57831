// What the program asks of the machine it runs on, behind one interface so that tests can
// describe any machine (a 56 MB Windows 98 box with a 640 x 480 screen, say).
#pragma once

#include <cstdint>
#include <string>

namespace tourview {

enum class OsFamily {
    Windows9x,  // build number's high word carries the version (0x040A for 98)
    WindowsNT,  // major x 256 + minor
    Linux,      // the platform we are built for; versioned like NT from the kernel release
    Other,
};

struct OsVersion {
    OsFamily family = OsFamily::Other;
    int major = 0;
    int minor = 0;
    std::uint32_t build = 0;
    std::string release;  // kernel release text, for the about box
};

struct ScreenFacts {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

class SystemFacts {
  public:
    virtual ~SystemFacts() = default;
    virtual std::uint64_t TotalPhysicalMemory() = 0;
    virtual ScreenFacts Screen() = 0;
    virtual OsVersion Version() = 0;
    // Vector pixel instructions (SSE2 on x86-64, NEON on ARM) stand in for MMX.
    virtual bool HasVectorUnit() = 0;
};

// The real machine. The screen is not the kernel's to tell: the windowing side sets it
// once it knows the stage (or the --screen size).
class HostSystemFacts : public SystemFacts {
  public:
    std::uint64_t TotalPhysicalMemory() override;
    ScreenFacts Screen() override { return screen_; }
    OsVersion Version() override;
    bool HasVectorUnit() override;

    void SetScreen(const ScreenFacts& screen) { screen_ = screen; }

  private:
    ScreenFacts screen_;
};

// Parses "6.1.0-18-amd64" into major 6, minor 1. Missing parts read as 0.
void ParseKernelRelease(const std::string& release, int& major, int& minor);

}  // namespace tourview
