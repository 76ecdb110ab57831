// The engine wired to the rest of the program: files decoded by the one JPEG decoder
// through the unscrambling source, the picture cache's pause protocol, the background-open
// worker, the data folder and the shell's orderly exit.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CoarseJpeg.h"
#include "Panorama.h"

namespace tourview {

// A panorama file through the program's JPEG decoder: unscrambled with the key stream the
// loader seeded just before. An exact 2:1 picture is a full sphere (no strip of the data
// format has that shape: a strip spans at most 160 degrees of latitude) and may be
// decoded scaled for its coarse first view.
class JpegPanoSource : public PanoRowSource {
  public:
    ~JpegPanoSource() override { Close(); }
    bool Open(const std::string& path) override;
    bool Begin() override;
    int ImageWidth() const override;
    int ImageHeight() const override;
    bool ReadRow(std::uint8_t* rgb) override;
    bool End(bool allRowsRead) override;
    void Close() override;
    bool IsSphere() const override;
    bool SetScale(int denominator) override;
    // The whole file unscrambled into memory, for a sphere's coarse first view.
    bool BeginCoarse() override;

  private:
    std::FILE* file_ = nullptr;
    int scale_ = 1;
    std::vector<std::uint8_t> bytes_;
    CoarseJpeg coarse_;
    bool fromCoarse_ = false;
};

class ProgramPanoServices : public PanoLoadServices {
  public:
    std::uint64_t TotalPhysicalMemory() override;
    PanoRowSource& Source() override { return other_ != nullptr ? *other_ : source_; }
    // Files read through `source` instead (nullptr: the program's own again).
    void UseSource(PanoRowSource* source) { other_ = source; }
    void SeedKeyStream(const std::string& path) override;
    void PausePictureLoading(bool wait) override;
    bool ResumePictureLoading() override;
    std::string ViewPath(int view) override;
    void StartWorker(std::function<void()> work, std::function<void()> done) override;
    void ProcessPendingUiWork() override;
    void SleepMs(int ms) override;
    void ShowBusyCursor() override;
    void RestoreCursor() override;
    void EndProgram() override;

  private:
    JpegPanoSource source_;
    PanoRowSource* other_ = nullptr;
};

// Loads on the calling thread with no picture cache to pause and no worker: for tools and
// benchmarks. Files are unscrambled by name as the program does; the caller supplies the
// row source and what ending the program means.
class InlinePanoServices : public PanoLoadServices {
  public:
    std::uint64_t memory = 1ull << 30;
    std::uint64_t TotalPhysicalMemory() override { return memory; }
    void SeedKeyStream(const std::string& path) override;
    void PausePictureLoading(bool) override {}
    bool ResumePictureLoading() override { return false; }
    std::string ViewPath(int) override { return {}; }
    void StartWorker(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
    void ProcessPendingUiWork() override {}
    void SleepMs(int) override {}
};

// Gives Pano() the program's services and lets the picture cache hand panorama views to
// it. Called once at start-up.
void InstallPanoProgramServices();
// The viewer alone on a plain file reads it through `source`, not the scrambling decoder;
// nullptr restores the decoder. Set before the first load.
void UsePanoramaSource(PanoRowSource* source);

}  // namespace tourview
