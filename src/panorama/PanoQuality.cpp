// The timing test that picks the spin and tilt levels, the memory placement and step
// mode for a screen depth and window size, with the records it keeps for the run and
// writes to the settings store.
#include <algorithm>
#include <cstdio>

#include "Panorama.h"
#include "State.h"

namespace tourview {

namespace {

// Lies far above every budget used here (at most 32 ms), so a level that was skipped or gave no
// usable time is never chosen.
constexpr int kNotMeasured = 1000;

// Searches from the top, so a higher level that fits wins even if a lower one was too slow or not
// measured. Returns -1 when none fits.
int HighestWithin(const int times[8], int budget) {
    for (int k = 7; k >= 0; --k)
        if (times[k] <= budget) return k;
    return -1;
}

}  // namespace

std::string QualityTextOf(const QualityRecord& r) {
    char text[64];
    // 55 frames a second at spin level 6 and tilt level 4 in video memory gives "55fps,6/4V".
    std::snprintf(text, sizeof text, "%dfps,%d/%d%s", r.spinFps, r.spin, r.tilt,
                  r.systemMemory ? "S" : "V");
    return text;
}

std::string QualityRecordName(int depth, int width, int height) {
    char name[48];
    // The three numbers follow each other without separators: depth 16 at 800 by 600 gives
    // "16800600". Stored texts are found by this name, so changing the format orphans them.
    std::snprintf(name, sizeof name, "%d%d%d", depth, width, height);
    return name;
}

const QualityRecord* PanoEngine::FindQualityRecord(int depth, int width, int height) const {
    for (const QualityRecord& r : qualityRecords)
        if (r.depth == depth && r.width == width && r.height == height) return &r;
    return nullptr;
}

bool PanoEngine::PanoStart(PanoWindow win, int width, int height) {
    if (!display) return false;
    if (quality_ != nullptr) quality_->ShowBusyCursor();
    PanoSelectQuality(win, width, height, currentName.empty() ? nullptr : currentName.c_str());
    if (!display) {  // shut down while the test let other events run
        if (quality_ != nullptr) quality_->RestoreCursor();
        return false;
    }
    engineStarted = true;
    if (quality_ != nullptr) quality_->RestoreCursor();
    // The tilt timing leaves the display at half size, so this call is what brings back the full
    // window size after a test.
    return PanoSetupDisplay(win, width, height, false);
}

bool PanoEngine::PanoSetStepMode(bool on) {
    if (StepMode == on) return false;
    StepMode = on;
    return true;
}

void PanoEngine::PanoWindowMoved() {
    if (display) display->UpdateScreenRects();
}

bool PanoEngine::QualityText(std::string& text, int width, int height) {
    // A record from this run comes before the stored text. When neither exists, the caller still
    // gets a text to show, but the result is false.
    if (const QualityRecord* r = FindQualityRecord(screenDepth, width, height)) {
        text = QualityTextOf(*r);
        return true;
    }
    // The stored texts are short; 16 bytes with the zero byte, as they were written.
    if (quality_ != nullptr && quality_->Settings().ReadSettingText(
                                   QualityRecordName(screenDepth, width, height), text, 16)) {
        return true;
    }
    text = kQualityNotUsed;
    return false;
}

// Takes the shortest of three intervals between four vertical blanks, ignoring those of 5 ms or
// less. Returns 1000 when no interval counts, and -1 when the timer period is refused or the
// engine is shut down.
int PanoEngine::MeasureRefresh() {
    if (!quality_->BeginTimerPeriod()) return -1;
    int best = kNotMeasured;
    std::uint32_t last = 0;
    for (int i = 0; i < 4; ++i) {
        display->WaitVerticalBlank();
        const std::uint32_t now = quality_->NowMs();
        if (i > 0) {
            // Unsigned subtraction stays right when the millisecond counter wraps: from 0xFFFFFFFE
            // to 0x0000000E is 16.
            const int interval = static_cast<int>(now - last);
            if (interval > 5 && interval < best) best = interval;
        }
        last = now;
        quality_->SleepMs(2);
        quality_->ProcessMessages();
        if (!display) {  // the program shut the engine down meanwhile
            quality_->EndTimerPeriod();
            return -1;
        }
    }
    quality_->EndTimerPeriod();
    return best;
}

// Four frames of level k; the best interval between them, or 1000 when none exceeded
// 5 ms (a display that returns at once must not look fast). -1: no timer period.
int PanoEngine::TimeLevel(int k, TimingPhase phase, int a, int b, int& factor) {
    // The display is set up again only when the level's size, in 64ths of the window, differs from
    // factor: 48 turns 800 by 600 into 600 by 450. Tilt levels all use the half size that the
    // caller has already set.
    if (phase != TimingPhase::Tilt) {
        const int f = Ladder()[static_cast<std::size_t>(k)].SizeField();
        if (f != factor) {
            PanoSetupDisplay(window, a * f / 64, b * f / 64, true);
            factor = f;
        }
    }
    if (!quality_->BeginTimerPeriod()) return -1;
    int best = kNotMeasured;
    std::uint32_t last = quality_->NowMs();
    for (int i = 0; i < 4; ++i) {
        bool drawn;
        if (phase == TimingPhase::Tilt) {
            PanoTilt(0, true);  // rebuilds the tables, as every tilt frame does
            StillQuality = k;
            drawn = PanoRender(FullSize, true);
            quality_->SleepMs(2);
        } else {
            StillQuality = k;
            drawn = PanoRender(FullSize, true);
            // Headroom for the rest of the system at the levels that spin well.
            if (k > 5) quality_->SleepMs(4);
            if (k == 5) quality_->SleepMs(1);
        }
        if (drawn) PanoPresent(FullSize);
        const std::uint32_t now = quality_->NowMs();
        // The first frame is left out because its interval includes the start-up of the level. A
        // frame that was not drawn gives no time, but still moves last forward.
        if (i > 0 && drawn) {
            const int interval = static_cast<int>(now - last);
            if (interval > 5 && interval < best) best = interval;
        }
        last = now;
        quality_->ProcessMessages();
        if (!display) {  // the program shut the engine down meanwhile
            quality_->EndTimerPeriod();
            return -1;
        }
    }
    quality_->EndTimerPeriod();
    return best;
}

// Ends in one of three ways: nothing changes when size and depth match the last test, the levels
// come from a record of this run, or the full timing test runs. A test cut short returns before
// the lastTest sizes are written, so the next call tests again.
void PanoEngine::PanoSelectQuality(PanoWindow win, int a, int b, const char* testFile) {
    if (!display || quality_ == nullptr) return;
    window = win;
    const int depth = quality_->ScreenDepth(win);
    screenDepth = depth;
    if (a == lastTestWidth && b == lastTestHeight && depth == lastTestDepth) return;

    MmxPresent = quality_->HasVectorUnit();
    ChooseQualityLadder(depth, MmxPresent);
    const QualityLadder& ladder = Ladder();
    const auto disabled = [&](int k) { return ladder[static_cast<std::size_t>(k)].Disabled(); };

    if (const QualityRecord* r = FindQualityRecord(depth, a, b)) {
        StillQuality = r->still;
        SpinQuality = r->spin;
        TiltQuality = r->tilt;
        SpinAllowed = r->spinAllowed;
        // Stepping that a slower size forced must not stick: where spinning is allowed the
        // user's own choice holds, as after a full test.
        StepMode = !SpinAllowed || quality_->Settings().ReadStateBit(kStepRound);
        MmxPresent = r->mmx;
        lastTest = *r;
        lastTestWidth = a;
        lastTestHeight = b;
        lastTestDepth = depth;
        char caption[64];
        std::snprintf(caption, sizeof caption, "%c%d/%d%c - reloaded",
                      display->SystemMemory ? 'S' : 'V', SpinQuality, TiltQuality,
                      StepMode ? 'S' : 'R');
        quality_->SetCaption(win, caption);
        return;
    }

    display->SystemMemory = true;
    PanoSetupDisplay(win, a, b, true);
    int factor = 64;

    if (panoWidth == 0) {
        const bool loaded = testFile != nullptr && testFile[0] != '\0' ? PanoLoad(testFile)
                                                                       : PanoLoad("", 0x002840);
        if (!loaded) return;
    }

    const int measured = MeasureRefresh();
    if (measured < 0) return;
    // Only 6 to 29 ms is believed as a refresh interval; anything else, including 1000, becomes 0
    // and selects the fixed budgets below.
    RefreshInterval = measured >= 6 && measured <= 29 ? measured : 0;
    const int R = RefreshInterval;
    int E, D;
    if (R != 0) {
        // E is one refresh plus an eighth, and D allows two of them on fast displays: R = 13 gives
        // E = 14 and D = 28, while R = 16 gives 18 for both.
        E = R + R / 8;
        D = R <= 14 ? 2 * E : E;
    } else {
        D = 30;
        E = 18;
    }
    SpinBudget = D;
    RefreshBudget = E;

    QualityRecord rec;
    // S and T point into rec, so the times are saved with the record; V is local and is shown only
    // in the caption.
    int* S = rec.spinTimes;
    int V[8] = {kNotMeasured, kNotMeasured, kNotMeasured, kNotMeasured,
                kNotMeasured, kNotMeasured, kNotMeasured, kNotMeasured};
    int* T = rec.tiltTimes;

    // System memory: level 5 first; above it only when it fits, below it only when not.
    int tooSlow = 0, upper = 8, start = 5;
    // With D = 28, 20 ms at level 5 marks 0 to 4 as not measured and goes on to 6 and 7. 40 ms
    // marks 6 and 7 and restarts at 0, with tooSlow already 1, so one more slow level ends the
    // timing.
    for (int k = start; k < upper;) {
        const bool restartBelow = [&] {
            if (tooSlow >= 2 || disabled(k)) {
                if (k != 5) {
                    S[k] = kNotMeasured;
                    return false;
                }
                S[5] = kNotMeasured;
                return true;
            }
            S[k] = TimeLevel(k, TimingPhase::System, a, b, factor);
            if (S[k] < 0) return false;
            if (S[k] > D) ++tooSlow;
            return k == 5 && S[5] > D;
        }();
        if (S[k] < 0) return;  // no timer period
        if (restartBelow) {
            S[6] = S[7] = kNotMeasured;
            upper = 5;
            start = 0;
            k = 0;
            continue;
        }
        if (k == 5)
            for (int j = 0; j < 5; ++j)
                S[j] = kNotMeasured;
        ++k;
    }

    // Video memory: the same levels that the system-memory phase looked at.
    display->SystemMemory = false;
    // Differs from the size last set up, so the first level timed sets up the display again, now
    // in video memory.
    factor = 0;
    tooSlow = 0;
    for (int k = 0; k < 8; ++k) {
        // After a restart upper is 5, so level 5 is timed here as well: it may fit in video memory
        // although it did not in system memory.
        if (k < start || k > upper || tooSlow >= 2 || disabled(k)) {
            V[k] = kNotMeasured;
            continue;
        }
        V[k] = TimeLevel(k, TimingPhase::Video, a, b, factor);
        if (V[k] < 0) return;
        if (V[k] > D) ++tooSlow;
    }

    // The best level that fits; one refresh if a high level manages it. Ties: video.
    const int sD = HighestWithin(S, D), sE = HighestWithin(S, E);
    const int vD = HighestWithin(V, D), vE = HighestWithin(V, E);
    // Level 5 or better within one refresh beats a higher level that needs longer: with E = 14 and
    // D = 28, 13 ms at level 5 wins over 25 ms at level 7.
    if (sE >= 5 || vE >= 5) {
        display->SystemMemory = sE > vE;
        SpinQuality = std::max(sE, vE);
    } else {
        display->SystemMemory = sD > vD;
        SpinQuality = std::max(sD, vD);
    }

    SettingsStore& settings = quality_->Settings();
    // -1 means that no level fits in either memory. Spinning is then turned off and SpinQuality
    // gets a real ladder level, so that -1 never reaches the record.
    if (SpinQuality < 0) {
        SpinQuality = StepDownPastDisabled(ladder, 7);
        StepMode = true;
        SpinAllowed = false;
        display->SystemMemory = true;
        rec.spinFps = 1;
        if (!settings.ReadUserStateBit(kSlowGraphicsWarned)) {
            quality_->ShowWarning(kTooSlowWarning);
            settings.WriteStateBit(kSlowGraphicsWarned, true, true);
        }
    } else {
        StepMode = settings.ReadStateBit(kStepRound);
        SpinAllowed = true;
        // The first time this happens, stepping is switched on and stored as the setting; after
        // that warning, the stored choice read above stands.
        if (SpinQuality < 3 && !settings.ReadUserStateBit(kLowQualityWarned)) {
            quality_->ShowWarning(kLowQualityWarning);
            settings.WriteStateBit(kLowQualityWarned, true, true);
            StepMode = true;
            settings.WriteStateBit(kStepRound, true, true);
        }
        const int t = display->SystemMemory ? S[SpinQuality] : V[SpinQuality];
        rec.spinFps = 1000 / std::max(t, 1);
    }

    // Tilting at half size: levels 3 to 5, stopping when 3 is already too slow.
    factor = 32;
    // Every tilt level is timed at this one size, because TimeLevel does not resize in the tilt
    // phase.
    PanoSetupDisplay(win, a * 32 / 64, b * 32 / 64, true);
    for (int k = 3; k <= 5; ++k) {
        T[k] = disabled(k) ? kNotMeasured : TimeLevel(k, TimingPhase::Tilt, a, b, factor);
        if (T[k] < 0) return;
        // Leaves T[4] and T[5] untimed; the choice below then takes level 2 without reading them.
        if (k == 3 && T[3] > D) break;
    }
    if (T[3] > D) {
        TiltQuality = 2;
    } else {
        TiltQuality = 3;
        for (int k = 5; k >= 3; --k) {
            if (T[k] <= D) {
                TiltQuality = k;
                break;
            }
        }
    }
    // Level 2 is never timed, so its frame rate is taken from level 3: 40 ms gives 25.
    int tiltTime = T[TiltQuality == 2 ? 3 : TiltQuality];
    if (tiltTime < 5) tiltTime = kNotMeasured;
    rec.tiltFps = 1000 / tiltTime;

    // TimeLevel used StillQuality for the level under test, so its final value can be set only
    // after the last timing.
    StillQuality = StepDownPastDisabled(ladder, 7);

    lastTestWidth = a;
    lastTestHeight = b;
    lastTestDepth = depth;
    rec.depth = depth;
    rec.width = a;
    rec.height = b;
    rec.mmx = MmxPresent;
    rec.still = StillQuality;
    rec.spin = SpinQuality;
    rec.tilt = TiltQuality;
    rec.spinAllowed = SpinAllowed;
    rec.stepMode = StepMode;
    rec.systemMemory = display->SystemMemory;
    lastTest = rec;
    int screenWidth = 0, screenHeight = 0;
    quality_->ScreenSize(screenWidth, screenHeight);
    // A window larger than the screen gets no record, though lastTest still holds its result. The
    // lookup keeps to one record for each depth and size.
    if (a <= screenWidth && b <= screenHeight && FindQualityRecord(depth, a, b) == nullptr) {
        qualityRecords.push_back(rec);
        settings.WriteSettingText(QualityRecordName(depth, a, b), QualityTextOf(rec), true);
    }

    char caption[200];
    // Both lists of times run from level 7 down to level 0.
    std::snprintf(caption, sizeof caption,
                  "%c%d/%d%c, Times: S: %d, %d, %d, %d, %d, %d, %d, %d, V: %d, %d, %d, %d, %d, "
                  "%d, %d, %d",
                  display->SystemMemory ? 'S' : 'V', SpinQuality, TiltQuality, StepMode ? 'S' : 'R',
                  S[7], S[6], S[5], S[4], S[3], S[2], S[1], S[0], V[7], V[6], V[5], V[4], V[3],
                  V[2], V[1], V[0]);
    quality_->SetCaption(win, caption);
}

}  // namespace tourview
