// Making a camera's 360-degree picture into the engine's strip, from its JPEG bytes to the
// strip's pixels, against a plain libjpeg-turbo decode of the same bytes into one picture;
// and the viewer's whole open of the file with --plain up to the engine's packing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <unistd.h>

#include "Files.h"
#include "PanoConvert.h"
#include "PlainPanoSource.h"
#include "TestPanorama.h"

namespace tourview::bench {
namespace {

constexpr int kSphereW = 6080;
constexpr int kSphereH = 3040;

// The test scene stretched over the whole sphere, with a sensor's grain, compressed as a
// camera would (quality 90). The grain matters: a camera's file of this size holds about
// 2 bits a pixel, and decoding time follows the bits; the bare scene has far fewer.
const std::string& SphereJpeg() {
    static const std::string bytes = [] {
        RgbPicture p;
        p.width = kSphereW;
        p.height = kSphereH;
        p.rgb = MakeTestPanoramaRgb(kSphereW, kSphereH);
        std::uint32_t seed = 12345;
        for (std::uint8_t& v : p.rgb) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;  // -8 .. 7
            v = static_cast<std::uint8_t>(std::clamp(v + grain, 0, 255));
        }
        std::string out;
        EncodePlainJpeg(p, 90, out);
        return out;
    }();
    return bytes;
}

// Every row into one picture, as any program decoding the file would.
void DecodeSphere(const std::string& bytes, std::vector<std::uint8_t>& rgb) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = rgb.data() + static_cast<std::size_t>(cinfo.output_scanline) * kSphereW * 3;
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(rgb.data());
}

std::vector<std::uint8_t>& SpherePixels() {
    static std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kSphereW) * kSphereH * 3);
    return rgb;
}

void BM_Decode(benchmark::State& state) {
    const std::string& bytes = SphereJpeg();
    for (auto _ : state)
        DecodeSphere(bytes, SpherePixels());
    state.SetLabel(std::to_string(bytes.size() / 1000) + "kB");
}

// The anchor's decode, untimed, right before each round of a benchmark: the counter
// anchor_ms holds its mean, so the ratio holds where the machine's speed wanders between
// one benchmark and the next.
class InterleavedAnchor {
  public:
    explicit InterleavedAnchor(benchmark::State& state) : state_(state) {}
    void Run() {
        state_.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        DecodeSphere(SphereJpeg(), SpherePixels());
        seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state_.ResumeTiming();
    }
    ~InterleavedAnchor() {
        const auto n = std::max<benchmark::IterationCount>(1, state_.iterations());
        state_.counters["anchor_ms"] = 1000 * seconds_ / static_cast<double>(n);
    }

  private:
    benchmark::State& state_;
    double seconds_ = 0;
};

// The builder's, render-view's and the viewer's conversion: JPEG bytes to strip pixels.
void BM_Convert(benchmark::State& state) {
    RgbPicture strip;
    std::string why;
    // The strip's memory in place before timing, as the anchor's picture is: the first
    // touch of fresh memory costs about as much as the conversion on this machine.
    PanoramaJpegToStrip(SphereJpeg(), strip, why);
    InterleavedAnchor anchor(state);
    for (auto _ : state) {
        anchor.Run();
        if (!PanoramaJpegToStrip(SphereJpeg(), strip, why)) state.SkipWithError(why.c_str());
        benchmark::DoNotOptimize(strip.rgb.data());
    }
    state.SetLabel("vs=Anchor/Decode/6080x3040/real_time");
}

// What opening the file with tourview --panorama --plain adds up to before the engine packs
// the rows: read the file, convert, hand every row of the strip over.
void BM_OpenSphere(benchmark::State& state) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("convert-bench-" + std::to_string(getpid()) + ".jpg"))
                                 .string();
    if (!WriteFileAtomically(path, SphereJpeg())) state.SkipWithError("cannot write the file");
    std::vector<std::uint8_t> row(static_cast<std::size_t>(PanoBuffer::kMaxWidth) * 3);
    InterleavedAnchor anchor(state);
    for (auto _ : state) {
        anchor.Run();
        PlainPanoSource source;  // nothing kept from the last round
        bool ok = source.Open(path) && source.Begin();
        for (int i = 0; ok && i < source.ImageHeight(); ++i)
            ok = source.ReadRow(row.data());
        if (!source.End(ok) || !ok) state.SkipWithError("not read");
        source.Close();
        benchmark::DoNotOptimize(row.data());
    }
    std::filesystem::remove(path);
    state.SetLabel("vs=Anchor/Decode/6080x3040/real_time");
}

}  // namespace
}  // namespace tourview::bench

// Wall time throughout, the clock a person waits by.
BENCHMARK(tourview::bench::BM_Decode)
    ->Name("Anchor/Decode/6080x3040")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(tourview::bench::BM_Convert)
    ->Name("Convert/6080x3040")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(tourview::bench::BM_OpenSphere)
    ->Name("OpenSphere/6080x3040")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
