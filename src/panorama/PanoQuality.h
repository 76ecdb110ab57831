// What the timing test that picks qualities keeps and needs. The test itself is part of
// the engine (PanoEngine::PanoSelectQuality); the clock, sleeps, message processing, the
// settings store and the warning box reach it through PanoQualityServices, so that tests
// can run it against a scripted clock and a fake display.
#pragma once

#include <cstdint>
#include <string>

#include "PanoDisplay.h"

namespace tourview {

class SettingsStore;

// The result of one test, per screen depth and window size, kept for the run.
struct QualityRecord {
    int depth = 0;
    int width = 0;
    int height = 0;
    bool mmx = false;
    int still = 7;
    int spin = 5;
    int tilt = 2;
    bool spinAllowed = true;
    bool stepMode = false;
    int spinTimes[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    int tiltTimes[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    int spinFps = 0;
    int tiltFps = 0;
    bool systemMemory = true;
};

inline constexpr char kQualityNotUsed[] = "not used";
inline constexpr char kTooSlowWarning[] =
    "Graphics on this PC are too slow for smooth panorama Spin. Panoramas will Step round.";
inline constexpr char kLowQualityWarning[] =
    "Slow graphics on this PC only allow panorama Spin at low quality.\nPanoramas will Step "
    "round, but you can change this back to Spin if wanted.\nPress F1 to see help text advice "
    "in 'Adjusting Panorama Display' section.";

// "%dfps,%d/%d%s": spin frames per second, spin level, tilt level, S or V.
std::string QualityTextOf(const QualityRecord& record);
// The settings store's name of a record: depth, width and height run together.
std::string QualityRecordName(int depth, int width, int height);

class PanoQualityServices {
  public:
    virtual ~PanoQualityServices() = default;
    // Milliseconds; compared by unsigned difference.
    virtual std::uint32_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
    virtual void ProcessMessages() = 0;
    // The finest timer period for the test's duration; false when it cannot be had.
    virtual bool BeginTimerPeriod() { return true; }
    virtual void EndTimerPeriod() {}
    // Bits per pixel of the screen the window is on.
    virtual int ScreenDepth(PanoWindow window) = 0;
    virtual bool HasVectorUnit() = 0;
    virtual void ScreenSize(int& width, int& height) = 0;
    virtual SettingsStore& Settings() = 0;
    // The engine's warning box ("APPNAME" replaced, the panorama caption).
    virtual void ShowWarning(const std::string& text) = 0;
    // The viewer's caption: a diagnostic summary of the test.
    virtual void SetCaption(PanoWindow window, const std::string& caption) = 0;
    virtual void ShowBusyCursor() {}
    virtual void RestoreCursor() {}
};

}  // namespace tourview
