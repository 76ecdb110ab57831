#include "PanoProgram.h"

#include <chrono>
#include <thread>

#include "Jpegc.h"
#include "KeyStream.h"
#include "Pictures.h"
#include "Startup.h"
#include "TwOpenThread.h"

namespace tourview {

bool JpegPanoSource::Open(const std::string& path) {
    Close();
    file_ = std::fopen(path.c_str(), "rb");
    return file_ != nullptr;
}

bool JpegPanoSource::Begin() {
    return JpegBeginPanorama(file_, scale_);
}
bool JpegPanoSource::IsSphere() const {
    return JpegIsSphere();
}
bool JpegPanoSource::SetScale(int denominator) {
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return false;
    scale_ = denominator;
    return true;
}
int JpegPanoSource::ImageWidth() const {
    return JpegImageWidth();
}
int JpegPanoSource::ImageHeight() const {
    return JpegImageHeight();
}
bool JpegPanoSource::ReadRow(std::uint8_t* rgb) {
    return JpegReadRow(rgb);
}
bool JpegPanoSource::End(bool allRowsRead) {
    return JpegEnd(allRowsRead);
}

void JpegPanoSource::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

std::uint64_t ProgramPanoServices::TotalPhysicalMemory() {
    return Shell().Facts().TotalPhysicalMemory();
}

void InlinePanoServices::SeedKeyStream(const std::string& path) {
    tourview::SeedKeyStream(FileNameOfPath(path));
}

void ProgramPanoServices::SeedKeyStream(const std::string& path) {
    tourview::SeedKeyStream(FileNameOfPath(path));
}

void ProgramPanoServices::PausePictureLoading(bool wait) {
    tourview::PausePictureLoading(wait);
}
bool ProgramPanoServices::ResumePictureLoading() {
    return tourview::ResumePictureLoading();
}

std::string ProgramPanoServices::ViewPath(int view) {
    return DataFilePath(PicturePath(view));
}

void ProgramPanoServices::StartWorker(std::function<void()> work, std::function<void()> done) {
    TBackgdOpen::Start(OpenKind::Panorama, std::move(work), std::move(done));
}

void ProgramPanoServices::ProcessPendingUiWork() {
    tourview::ProcessPendingUiWork();
}

void ProgramPanoServices::SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void ProgramPanoServices::ShowBusyCursor() {
    tourview::ShowBusyCursor();
}
void ProgramPanoServices::RestoreCursor() {
    tourview::RestoreCursor();
}
void ProgramPanoServices::EndProgram() {
    Shutdown();
}

namespace {

// The picture cache's way into the engine.
class EngineOpen : public PanoramaOpen {
  public:
    void PanoPreload(int view) override { Pano().PanoPreload(view); }
    void RunPanoramaLoadSteps() override { Pano().RunLoadSteps(true); }
    void PanoFinishLoad(bool onWorker) override { Pano().PanoFinishLoad(onWorker); }
};

ProgramPanoServices& TheServices() {
    static ProgramPanoServices services;
    return services;
}

}  // namespace

void InstallPanoProgramServices() {
    static EngineOpen open;
    Pano().SetServices(&TheServices());
    InstallPanoramaOpen(&open);
}

void UsePanoramaSource(PanoRowSource* source) {
    TheServices().UseSource(source);
}

}  // namespace tourview
