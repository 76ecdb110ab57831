// Still pictures: decoding a scrambled 768 x 512 file through the unscrambling source, with
// a plain libjpeg-turbo decode of the same unscrambled file as the anchor, and enlarging a
// 768 x 512 picture to a 1920 x 1080 picture area. Prints the ratios at the end.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "JpegFixtures.h"
#include "Pictures.h"

namespace tourview {
namespace {

// Times two ways of decoding the same picture and one enlargement, then prints how they compare.
// The JPEG is written twice to a temporary folder, plain and scrambled, and each decode benchmark
// reads its own copy from disk into a Bitmap made before the timed loop. With console output,
// RatioReporter collects the times by benchmark name while the runs go on, and main looks them up
// afterwards. With another output format no ratios are printed, so the output stays in that
// format.
constexpr int kW = kLandscapeWidth;
constexpr int kH = kLandscapeHeight;

// Something like a photograph: smooth light, some texture, some edges.
std::vector<std::uint8_t> PhotoLikeRgb() {
    std::vector<std::uint8_t> rgb(std::size_t(kW) * kH * 3);
    std::vector<std::uint8_t> noise = test::NoiseRgb(kW, kH, 11);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = (std::size_t(y) * kW + x) * 3;
            const double sky = y < kH / 3 ? 1.0 : 0.0;
            const double wave = std::sin(x * 0.05) * std::cos(y * 0.03);
            // No sum leaves 0 to 255, so the clamp only guards later changes to the constants. At
            // x = 0, y = 0 the sky term is 1 and the wave 0, so red is 150 plus a noise of 0 to
            // 15. Blue peaks at 70 + 150 + 20 + 15 = 255.
            rgb[i] =
                std::uint8_t(std::clamp(90 + 60 * sky + 40 * wave + (noise[i] >> 4), 0.0, 255.0));
            rgb[i + 1] = std::uint8_t(
                std::clamp(120 + 50 * sky + 30 * wave + (noise[i + 1] >> 4), 0.0, 255.0));
            rgb[i + 2] = std::uint8_t(
                std::clamp(70 + 150 * sky - 20 * wave + (noise[i + 2] >> 4), 0.0, 255.0));
        }
    }
    return rgb;
}

// Owns the folder: the constructor fills it and the destructor deletes it with all it holds.
struct Files {
    std::string folder, plain, scrambled;
    Files() {
        folder = (std::filesystem::temp_directory_path() / "tourview-pictures-bench").string();
        std::filesystem::create_directories(folder);
        plain = folder + "/plain.jpg";
        scrambled = folder + "/P012.JPG";
        test::JpegOptions options;
        options.quality = 85;
        std::string jpeg = test::EncodeJpeg(kW, kH, PhotoLikeRgb(), options);
        // The plain copy goes out first, because ScrambleBytes then changes the same string in
        // place. Each temporary stream closes at the end of its statement, so the files are
        // complete before a benchmark opens them.
        std::ofstream(plain, std::ios::binary) << jpeg;
        ScrambleBytes(scrambled, jpeg);
        std::ofstream(scrambled, std::ios::binary) << jpeg;
    }
    ~Files() { std::filesystem::remove_all(folder); }
};

// Built on the first call and removed at program exit, so a run filtered down to the resampling
// writes no files.
const Files& TheFiles() {
    static Files files;
    return files;
}

// The anchor: libjpeg-turbo's own file source, default parameters, rows into a bitmap.
void BM_PlainLibjpegDecode(benchmark::State& state) {
    Bitmap bitmap(kW, kH);
    for (auto _ : state) {
        // Opening and closing the file is part of the timed work, as DecodePictureFile also starts
        // from a path.
        std::FILE* file = std::fopen(TheFiles().plain.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        // The error manager must be in place before the decompressor is created, since creation
        // can already report errors. The default one ends the process on a fatal error.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        // Every row has to be read before jpeg_finish_decompress, which treats missing rows as an
        // error.
        for (int y = 0; y < kH; ++y) {
            JSAMPROW row = bitmap.Row(y);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(bitmap.Data());
    }
}
BENCHMARK(BM_PlainLibjpegDecode)
    ->Name("Anchor/PlainLibjpegDecode/768x512")
    ->Unit(benchmark::kMillisecond);

void BM_DecodePictureFile(benchmark::State& state) {
    state.SetLabel("vs=Anchor/PlainLibjpegDecode/768x512");
    Bitmap bitmap(kW, kH);
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        // Seeded before every decode, so each iteration starts from the same key state. The name
        // is the one the scrambled file was written under; change both together.
        SeedKeyStream("P012.JPG");
        if (DecodePictureFile(TheFiles().scrambled.c_str(), bitmap, cancel) != kPictureOk) {
            // The loop must be left by hand after SkipWithError. RatioReporter drops the failed
            // run, so main prints no decode ratio.
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(bitmap.Data());
    }
}
BENCHMARK(BM_DecodePictureFile)->Name("DecodePictureFile/768x512")->Unit(benchmark::kMillisecond);

void BM_ResamplePicture(benchmark::State& state) {
    Bitmap source(kW, kH);
    std::vector<std::uint8_t> rgb = PhotoLikeRgb();
    for (int y = 0; y < kH; ++y)
        std::copy_n(rgb.data() + std::size_t(y) * kW * 3, kW * 3, source.Row(y));
    Bitmap area(1920, 1080);
    for (auto _ : state) {
        ResamplePicture(&area, &source);
        benchmark::DoNotOptimize(area.Data());
    }
}
BENCHMARK(BM_ResamplePicture)
    ->Name("ResamplePicture/768x512_to_1920x1080")
    ->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration (ms, real and CPU) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, std::pair<double, double>> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates such as mean and median are left out. With repetitions, each run
            // overwrites the one before, so the last one counts.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                ms[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace
}  // namespace tourview

int main(int argc, char** argv) {
    // Another output format (bench/compare.sh asks for JSON) gets the library's reporter.
    bool console = true;
    // Looked at before Initialize, which removes the flags it recognises from argv.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]).rfind("--benchmark_format=", 0) == 0 &&
            std::string(argv[i]) != "--benchmark_format=console") {
            console = false;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (!console) {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    tourview::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A benchmark that was filtered out or failed gives -1, which the tests below turn into no
    // printed line. The names must match the registered ones exactly, including any suffix the
    // library adds.
    auto find = [&](const char* name) {
        auto it = reporter.ms.find(name);
        return it == reporter.ms.end() ? std::pair{-1.0, -1.0} : it->second;
    };
    const auto plain = find("Anchor/PlainLibjpegDecode/768x512");
    const auto ours = find("DecodePictureFile/768x512");
    const auto resample = find("ResamplePicture/768x512_to_1920x1080");
    if (plain.first > 0 && ours.first > 0) {
        std::printf(
            "scrambled decode / plain libjpeg-turbo decode: %.3f real, %.3f CPU (target <= 1.15)\n",
            ours.first / plain.first, ours.second / plain.second);
    }
    if (resample.first > 0) {
        std::printf(
            "ResamplePicture 768x512 -> 1920x1080: %.2f ms real, %.2f ms CPU (target <= 6 ms)\n",
            resample.first, resample.second);
    }
    benchmark::Shutdown();
    return 0;
}
