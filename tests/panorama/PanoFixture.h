// An engine over memory surfaces, with a decoder that serves pictures the test describes
// and services that record what the loader asked for.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Panorama.h"
#include "TestSupport.h"

namespace tourview::test {

// A picture as the decoder would deliver it.
struct FakePicture {
    int width = 0;
    int height = 0;
    std::function<std::uint32_t(int x, int y)> rgb;  // 0xRRGGBB
    bool beginFails = false;
    int failRow = -1;  // ReadRow fails at this row
    bool finishFails = false;
    bool sphere = false;    // the source serves it as a whole sphere
    bool scalable = false;  // the source can serve it scaled down
};

class FakeSource : public PanoRowSource {
  public:
    std::map<std::string, FakePicture> files;
    int opens = 0;
    int rowsRead = 0;
    std::function<void(int row)> onRow;  // runs before each row is delivered

    bool Open(const std::string& path) override {
        auto it = files.find(path);
        if (it == files.end()) return false;
        ++opens;
        open_ = &it->second;
        row_ = 0;
        return true;
    }
    bool Begin() override { return !open_->beginFails; }
    int ImageWidth() const override { return open_->width / scale_; }
    int ImageHeight() const override { return open_->height / scale_; }
    bool ReadRow(std::uint8_t* rgb) override {
        if (onRow) onRow(row_);
        if (row_ == open_->failRow || row_ >= ImageHeight()) return false;
        // A scaled picture samples every scale-th pixel of the full one.
        for (int x = 0; x < ImageWidth(); ++x) {
            const std::uint32_t c = open_->rgb ? open_->rgb(x * scale_, row_ * scale_) : 0;
            rgb[3 * x] = static_cast<std::uint8_t>(c >> 16);
            rgb[3 * x + 1] = static_cast<std::uint8_t>(c >> 8);
            rgb[3 * x + 2] = static_cast<std::uint8_t>(c);
        }
        ++row_;
        ++rowsRead;
        return true;
    }
    bool End(bool allRowsRead) override { return allRowsRead && !open_->finishFails; }
    void Close() override { open_ = nullptr; }
    bool IsSphere() const override { return open_ != nullptr && open_->sphere; }
    bool SetScale(int denominator) override {
        if (denominator != 1 && (open_ == nullptr || !open_->scalable)) return false;
        scale_ = denominator;
        ++scalesSet;
        return true;
    }
    int scalesSet = 0;

  private:
    FakePicture* open_ = nullptr;
    int row_ = 0;
    int scale_ = 1;
};

// Workers run at once on the calling thread; their completions wait until the test (or a
// wait inside the engine) processes pending UI work.
class FakeServices : public PanoLoadServices {
  public:
    std::uint64_t memory = 512ull << 20;
    FakeSource source;
    std::vector<std::string> seeds;
    int pauses = 0;
    int resumes = 0;
    int workers = 0;
    int endPrograms = 0;
    std::deque<std::function<void()>> posted;

    std::uint64_t TotalPhysicalMemory() override { return memory; }
    PanoRowSource& Source() override { return source; }
    void SeedKeyStream(const std::string& path) override { seeds.push_back(path); }
    void PausePictureLoading(bool) override { ++pauses; }
    bool ResumePictureLoading() override {
        ++resumes;
        return true;
    }
    std::string ViewPath(int view) override {
        return "/data/V/VW/P0" + std::to_string(view) + ".JPG";
    }
    void StartWorker(std::function<void()> work, std::function<void()> done) override {
        ++workers;
        work();
        posted.push_back(std::move(done));
    }
    void ProcessPendingUiWork() override {
        while (!posted.empty()) {
            auto task = std::move(posted.front());
            posted.pop_front();
            task();
        }
    }
    void SleepMs(int) override {}
    void EndProgram() override { ++endPrograms; }
};

// A copy's bitmap that keeps its pixels and notes what was asked of it.
class FakeBitmap : public PanoBitmap {
  public:
    int width = 0, height = 0, bytes = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::string>* journal;
    explicit FakeBitmap(std::vector<std::string>* j) : journal(j) {}

    bool SetFormat(int w, int h, int b) override {
        width = w;
        height = h;
        bytes = b;
        pixels.assign(static_cast<std::size_t>(w) * h * b, 0);
        journal->push_back("format " + std::to_string(w) + "x" + std::to_string(h) + "x" +
                           std::to_string(b));
        return true;
    }
    std::uint8_t* Row(int i) override {
        return pixels.data() + static_cast<std::size_t>(i) * width * bytes;
    }
    std::unique_ptr<PanoBitmap> NewBitmap() const override {
        journal->push_back("new");
        return std::make_unique<FakeBitmap>(journal);
    }
    void TextExtent(const std::string& text, int points, int& w, int& h) override {
        w = static_cast<int>(text.size()) * points / 2;
        h = points * 3 / 2;
    }
    void DrawText(int x, int y, const std::string&, int points) override {
        journal->push_back("text " + std::to_string(x) + "," + std::to_string(y) + " " +
                           std::to_string(points) + "pt");
    }
    void StretchFrom(PanoBitmap&) override { journal->push_back("stretch"); }
};

inline std::uint32_t Grey(int v) {
    return static_cast<std::uint32_t>(v * 0x010101);
}

struct PanoFixture : ::testing::Test {
    FakeServices services;
    MessageBoxRecorder boxes;
    PanoEngine engine;
    MemoryDisplay* display = nullptr;

    // An engine with a display of the given depth and client size, set up for real use.
    void Start(int depth, int width, int height) {
        engine.SetServices(&services);
        engine.screenDepth = depth;
        auto d = std::make_unique<MemoryDisplay>(depth, width, height);
        display = d.get();
        engine.display = std::move(d);
        engine.PanoInit(nullptr, width, height);
        engine.PanoSetupDisplay(nullptr, width, height, false);
    }

    // Loads a described picture under a name through the real load path.
    bool LoadPicture(const std::string& name, FakePicture picture) {
        services.source.files[name] = std::move(picture);
        return engine.PanoLoad(name.c_str());
    }

    // A rendered pixel of a 4-byte surface as 0xRRGGBB.
    std::uint32_t Pixel4(int size, int x, int y) const {
        const std::uint8_t* p = display->SurfaceRow(size, y) + 4 * x;
        return static_cast<std::uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
    }
};

}  // namespace tourview::test
