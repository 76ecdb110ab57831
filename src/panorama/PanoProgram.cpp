/*
 * Ties the panorama engine to the JPEG decoder, the picture loader, the background-open worker and
 * the shell. A file passes through Open, then Begin or BeginCoarse, ReadRow and End, with Close
 * last; fromCoarse_ decides whether size and rows come from the coarse decode in memory or from
 * the shared decoder. The key stream has to be seeded for the file before its bytes are
 * unscrambled. One static services object serves both the engine and UsePanoramaSource.
 */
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
    // Other denominators leave scale_ as it was. Close does not reset it, so a scale lasts into
    // later files until the next SetScale.
    if (denominator != 1 && denominator != 2 && denominator != 4 && denominator != 8) return false;
    scale_ = denominator;
    return true;
}

bool JpegPanoSource::BeginCoarse() {
    if (file_ == nullptr || std::fseek(file_, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(file_);
    if (size <= 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    bytes_.resize(static_cast<std::size_t>(size));
    // A short read is still unscrambled, then rejected through ok, so one cleanup path serves both
    // outcomes.
    const bool read = std::fread(bytes_.data(), 1, bytes_.size(), file_) == bytes_.size();
    // The key stream the loader seeded, run over the file in order as the decoder's reads do.
    RunScrambler scrambler;
    scrambler.Attach(NameKeyStream);
    scrambler.Apply(NameKeyStream, bytes_.data(), bytes_.size());
    const bool ok = read && coarse_.Decode(bytes_.data(), bytes_.size()) &&
                    coarse_.Width() == 2 * coarse_.Height();
    // clear alone would keep the capacity, so shrink_to_fit asks for the memory to be given back.
    // Rows are read after this, so coarse_ must not need bytes_ any longer.
    bytes_.clear();
    bytes_.shrink_to_fit();
    if (!ok) {
        coarse_.Release();
        return false;
    }
    fromCoarse_ = true;
    return true;
}

int JpegPanoSource::ImageWidth() const {
    return fromCoarse_ ? coarse_.Width() : JpegImageWidth();
}
int JpegPanoSource::ImageHeight() const {
    return fromCoarse_ ? coarse_.Height() : JpegImageHeight();
}
bool JpegPanoSource::ReadRow(std::uint8_t* rgb) {
    if (fromCoarse_) return coarse_.ReadRow(rgb);
    return JpegReadRow(rgb);
}
bool JpegPanoSource::End(bool allRowsRead) {
    if (fromCoarse_) {
        // Cleared first, so that a later Close does not end the coarse decode a second time.
        fromCoarse_ = false;
        return coarse_.FinishRows(allRowsRead);
    }
    return JpegEnd(allRowsRead);
}

void JpegPanoSource::Close() {
    if (fromCoarse_) End(false);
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
    // The prefix reaches the free function; the bare name would find this member and call itself
    // without end.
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
    // Built on the first call, so a source set before the services are installed is kept in the
    // same object.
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
