// Panorama engine benchmarks. Every figure carries its anchors in its label ("vs=NAME"),
// measured in the same run: cv::remap with fixed-point maps equivalent to the view table
// (the library a developer would reach for), memset of the same frame (the write floor) and
// a plain libjpeg-turbo decode of the same file (for loading). bench/compare.sh prints the
// ratios.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files.h"
#include "KeyStream.h"
#include "PanoProgram.h"
#include "Panorama.h"
#include "TestPanorama.h"

namespace tourview::bench {
namespace {

// Times the panorama engine's renderers, view tables and loading on a synthetic 3880 x 1125 scene.
// MemorySource feeds the scene's rows to a PanoEngine inside a Scene, and two Scenes, one per
// packing, are shared by the drawing benchmarks, so each of them calls Window to set its size
// before it reads a table. BM_Render then calls a renderer directly on the engine's buffer and
// table, and BM_Remap gives OpenCV the same positions. The loading benchmarks use an engine of
// their own and temporary files. Register names and adds the benchmarks at run time, before main
// runs them.
constexpr int kPanoW = 3880;
constexpr int kPanoH = 1125;
const int kSizes[3][2] = {{768, 512}, {1024, 768}, {1920, 1080}};

std::string SizeName(int s) {
    return std::to_string(kSizes[s][0]) + "x" + std::to_string(kSizes[s][1]);
}

// Rows of the synthetic scene.
class MemorySource : public PanoRowSource {
  public:
    MemorySource() : rgb_(MakeTestPanoramaRgb(kPanoW, kPanoH)) {}
    bool Open(const std::string&) override {
        row_ = 0;
        return true;
    }
    bool Begin() override { return true; }
    int ImageWidth() const override { return kPanoW; }
    int ImageHeight() const override { return kPanoH; }
    // Copies 3880 * 3 = 11640 bytes and moves on one row. The buffer must have that room, and a
    // caller may take at most kPanoH rows before the next Open, which goes back to row 0.
    bool ReadRow(std::uint8_t* out) override {
        std::memcpy(out, &rgb_[static_cast<std::size_t>(row_++) * kPanoW * 3], kPanoW * 3);
        return true;
    }
    bool End(bool all) override { return all; }
    void Close() override {}
    const std::vector<std::uint8_t>& Rgb() const { return rgb_; }

  private:
    std::vector<std::uint8_t> rgb_;
    int row_ = 0;
};

class BenchServices : public InlinePanoServices {
  public:
    PanoRowSource* source = nullptr;
    PanoRowSource& Source() override { return *source; }
    void EndProgram() override { std::abort(); }
};

// An engine holding the scene packed for a screen depth, its window at a given size.
struct Scene {
    // Source and services come before the engine so that they outlive it on destruction. The
    // constructor stores the source's address in services, so a Scene must stay where it was
    // built.
    MemorySource source;
    BenchServices services;
    PanoEngine engine;
    MemoryDisplay* display = nullptr;

    explicit Scene(int depth) {
        services.source = &source;
        engine.SetServices(&services);
        engine.screenDepth = depth;
        auto d = std::make_unique<MemoryDisplay>(depth, 1920, 1080);
        display = d.get();
        engine.display = std::move(d);
        engine.PanoInit(nullptr, 1920, 1080);
        engine.ChooseQualityLadder(depth, true);
        if (!engine.PanoLoad("scene")) std::abort();
    }
    // The tables are built here, outside the timed loops, for this size and zoom. A benchmark that
    // skipped this call would work with whatever size the one before it left.
    void Window(int s) {
        display->SetClient(kSizes[s][0], kSizes[s][1]);
        engine.PanoSetupDisplay(nullptr, kSizes[s][0], kSizes[s][1], false);
        engine.PanoResetLimits(false);
        engine.PanoSetZoom(6000);
        engine.BuildColumns(FullSize);
    }
};

Scene& SceneFor(int bytes) {
    // Both scenes are made on the first call, whichever is asked for, and are never deleted.
    // Pixels of 3 bytes share the 32-bit scene with those of 4.
    static Scene* spread = new Scene(16);
    static Scene* halved = new Scene(32);
    return bytes == 2 ? *spread : *halved;
}

// A frame of the size and pixel size, with its row addresses.
struct Frame {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t*> rows;
    Frame(int w, int h, int bytes) : pixels(static_cast<std::size_t>(w) * h * bytes) {
        for (int y = 0; y < h; ++y)
            rows.push_back(pixels.data() + static_cast<std::size_t>(y) * w * bytes);
    }
};

const char* kFilterNames[3] = {"nearest", "half", "bilinear"};

void BM_Render(benchmark::State& state, int bytes, SpanFilter filter, int s, VectorIsa isa) {
    Scene& scene = SceneFor(bytes);
    scene.Window(s);
    PanoEngine& e = scene.engine;
    const int w = kSizes[s][0], h = kSizes[s][1];
    Frame frame(w, h, bytes);
    std::vector<const std::uint32_t*> src;
    for (int i = 0; i < e.panoHeight; ++i)
        src.push_back(e.buffers[e.currentBuffer].Row(i));
    // One pointer more than there are rows: index panoHeight gives the last row again, so a filter
    // that blends with the row below has a valid one there.
    src.push_back(src.back());
    SpanJob job;
    job.width = w;
    job.height = h;
    job.turn = 16u * e.panoWidth;
    job.viewTable = e.sizes[FullSize].table.entries.data();
    job.dstRows = frame.rows.data();
    job.srcRows = src.data();
    job.srcHeight = e.panoHeight;
    job.srcPitch = PanoBuffer::kPitch;
    const SpanRenderer render = FindSpanRenderer(bytes, filter, isa);
    std::uint32_t heading = 0;
    for (auto _ : state) {
        // Spinning: a new heading every frame, the seam crossed now and then.
        job.heading = heading;
        render(job);
        benchmark::DoNotOptimize(frame.pixels.data());
        // Headings count sixteenths of a source pixel, so a turn is 16 * 3880 = 62080. The step of
        // 296 is 18.5 pixels: frames switch between whole and half-pixel headings, and the modulo
        // wraps about every 210 frames.
        heading = (heading + 8 * 37) % job.turn;
    }
    std::string label = "vs=Anchor/Memset/" + SizeName(s);
    if (bytes == 4 && filter == SpanFilter::Nearest)
        label += " vs=Anchor/RemapNearest/" + SizeName(s);
    if (bytes == 4 && filter == SpanFilter::Bilinear)
        label += " vs=Anchor/RemapLinear/" + SizeName(s);
    state.SetLabel(label);
}

void BM_Memset(benchmark::State& state, int s) {
    Frame frame(kSizes[s][0], kSizes[s][1], 4);
    int v = 0;
    for (auto _ : state) {
        // The byte value changes each round; memset takes its low 8 bits, so v may pass 255. The
        // frame has 4 bytes a pixel even where 2-byte or 3-byte renders are compared with it.
        std::memset(frame.pixels.data(), ++v, frame.pixels.size());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

// cv::remap over the same packed buffer (4 channels of 8 bits, pitch 16384 bytes), with
// the view table's positions as fixed-point maps.
void BM_Remap(benchmark::State& state, int s, int interpolation) {
    // Keeps OpenCV from sharing the work among cores, which would make the anchor depend on their
    // number.
    cv::setNumThreads(1);
    Scene& scene = SceneFor(4);
    scene.Window(s);
    PanoEngine& e = scene.engine;
    const int w = kSizes[s][0], h = kSizes[s][1], hw = w / 2;
    // A view of the engine's own buffer, not a copy; cv::Mat takes a non-const pointer, though
    // remap just reads from it. Its width is the full pitch, so it includes columns beyond the
    // panorama's width.
    const cv::Mat src(e.panoHeight, PanoBuffer::kPitch, CV_8UC4,
                      const_cast<std::uint32_t*>(e.buffers[e.currentBuffer].Row(0)),
                      PanoBuffer::kPitch * 4);
    cv::Mat mapX(h, w, CV_32FC1), mapY(h, w, CV_32FC1);
    const int b = e.Heading, c = 16 * e.panoWidth;
    for (int i = 0; i < h; ++i) {
        const std::uint32_t* t = e.sizes[FullSize].table.Row(i);
        // A table row holds the right half of the view: entry j serves column hw + j and its
        // mirror hw - 1 - j. The high 16 bits are the offset from the heading and the low 16 the
        // source row, both in sixteenths of a pixel.
        for (int j = 0; j < hw; ++j) {
            const int o = static_cast<int>(t[j] >> 16);
            const float r = static_cast<float>(t[j] & 0xFFFF) / 16.0f;
            mapX.at<float>(i, hw + j) = static_cast<float>((b + o) % c) / 16.0f;
            // Adding c keeps the remainder from going negative when the offset exceeds the
            // heading: b = 100, o = 300 and c = 62080 give 61880, column 3867.5, while the right
            // side gets 400, column 25.
            mapX.at<float>(i, hw - 1 - j) = static_cast<float>((b - o + c) % c) / 16.0f;
            mapY.at<float>(i, hw + j) = r;
            mapY.at<float>(i, hw - 1 - j) = r;
        }
    }
    cv::Mat map1, map2;
    // Converted once, ahead of the loop, so that the timing is of remap alone.
    cv::convertMaps(mapX, mapY, map1, map2, CV_16SC2, interpolation == cv::INTER_NEAREST);
    cv::Mat dst(h, w, CV_8UC4);
    for (auto _ : state) {
        cv::remap(src, dst, map1, map2, interpolation, cv::BORDER_CONSTANT);
        benchmark::DoNotOptimize(dst.data);
    }
}

void BM_Tables(benchmark::State& state, int s) {
    Scene& scene = SceneFor(4);
    scene.Window(s);
    PanoEngine& e = scene.engine;
    for (auto _ : state) {
        // Both flags are cleared so that BuildColumns makes the whole table again; entries still
        // marked valid from the last round could be reused, and there would be little left to
        // time.
        e.sizes[FullSize].table.rowsValid = false;
        e.sizes[FullSize].table.columnsValid = false;
        e.BuildColumns(FullSize);
        benchmark::DoNotOptimize(e.sizes[FullSize].table.entries.data());
    }
    state.SetLabel("vs=Anchor/Memset/" + SizeName(s));
}

// What tilting costs per frame: the size-2 tables rebuilt, then drawn at the tilt level.
void BM_TiltFrame(benchmark::State& state) {
    Scene& scene = SceneFor(4);
    PanoEngine& e = scene.engine;
    // This stays set on the shared 32-bit engine. The benchmark is registered after the sized
    // ones, so in the usual order they have run by then.
    e.TiltQuality = 2;
    scene.Window(2);
    for (auto _ : state) {
        e.PanoTilt(0, true);
        if (!e.PanoRender(TiltSize, true)) state.SkipWithError("not drawn");
    }
    state.SetLabel(std::to_string(e.sizes[TiltSize].width) + "x" +
                   std::to_string(e.sizes[TiltSize].height) + " vs=Anchor/Memset/1920x1080");
}

// ---- loading ----

struct Files {
    std::string dir, plain, scrambled;
    Files() {
        char pattern[] = "/tmp/panobenchXXXXXX";
        dir = ::mkdtemp(pattern) ? pattern : "/tmp";
        plain = dir + "/plain.jpg";
        scrambled = dir + "/P001.JPG";
        WriteJpeg(plain, MakeTestPanoramaRgb(kPanoW, kPanoH), kPanoW, kPanoH);
        std::string bytes;
        ReadWholeFile(plain, bytes);
        // The name passed here must match the file name in the scrambled path, since the
        // scrambling depends on it.
        ScrambleBytes("P001.JPG", bytes);
        WriteFileAtomically(scrambled, bytes);
    }
    ~Files() {
        std::remove(plain.c_str());
        std::remove(scrambled.c_str());
        ::rmdir(dir.c_str());
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

// The anchor's work: the plain file decoded row by row into one row, or (intoRows) each row
// into its own 16384-byte row of a panorama-sized block, as the loader does, to show what
// the memory traffic alone costs.
void DecodePlain(const Files& files, std::uint8_t* row, PanoBuffer* rows) {
    std::FILE* f = std::fopen(files.plain.c_str(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    // The stock libjpeg handler exits the process on a fatal error, so a damaged file ends the
    // run.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r =
            rows != nullptr
                ? reinterpret_cast<JSAMPROW>(rows->Row(static_cast<int>(cinfo.output_scanline)))
                : row;
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(row);
}

// memoryClass 2 alternates between two buffers, as loading panoramas one after another
// does; class 1 reloads into one. Every iteration also decodes the plain file untimed,
// right before the load: the counter anchor_ms is that decode's mean time, so the ratio
// to the anchor holds even where the machine's speed wanders between benchmarks.
void BM_Load(benchmark::State& state, int depth, int memoryClass) {
    const Files& files = TheFiles();
    JpegPanoSource source;
    BenchServices services;
    services.source = &source;
    services.memory = memoryClass == 2 ? 1ull << 30 : 64ull << 20;
    PanoEngine engine;
    engine.SetServices(&services);
    engine.screenDepth = depth;
    engine.PanoInit(nullptr, 0, 0);
    std::vector<std::uint8_t> row(kPanoW * 3);
    double anchorSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto t0 = std::chrono::steady_clock::now();
        DecodePlain(files, row.data(), nullptr);
        anchorSeconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
        engine.panoDepth = 0;  // defeat the same-file shortcut
        if (!engine.PanoLoad(files.scrambled.c_str())) state.SkipWithError("load failed");
    }
    // Turns the sum of seconds into a mean in milliseconds: 0.5 s over 20 rounds gives 25. The max
    // avoids a division by zero when no round ran.
    state.counters["anchor_ms"] = benchmark::Counter(
        1000 * anchorSeconds /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.SetLabel("vs=Anchor/JpegDecode");
}

void BM_JpegDecode(benchmark::State& state, bool intoRows) {
    const Files& files = TheFiles();
    std::vector<std::uint8_t> row(kPanoW * 3);
    PanoBuffer rows;
    if (intoRows) rows.Allocate(kPanoH + 16);
    // A round is the whole of DecodePlain, so opening and closing the file count too.
    for (auto _ : state)
        DecodePlain(files, row.data(), intoRows ? &rows : nullptr);
}

void Register() {
    VectorIsa isas[4];
    const int n = AvailableVectorIsas(isas, 4);
    for (int s = 0; s < 3; ++s) {
        for (int bytes = 2; bytes <= 4; ++bytes) {
            for (int f = 0; f <= 2; ++f) {
                for (int k = 0; k < n; ++k) {
                    // Each instruction set's own form, and the scalar one wherever a vector
                    // form exists to compare with.
                    const SpanFilter filter = static_cast<SpanFilter>(f);
                    const SpanRenderer scalar = FindSpanRenderer(bytes, filter, VectorIsa::Scalar);
                    bool vectorForm = false;
                    for (int m = 1; m < n; ++m) {
                        vectorForm =
                            vectorForm || FindSpanRenderer(bytes, filter, isas[m]) != scalar;
                    }
                    // Index 0 is taken to be the scalar set. Without a vector form to set it
                    // against, the scalar one is registered only if the machine offers no other
                    // set.
                    if (k == 0 && !vectorForm && n > 1) continue;
                    // A set with no form of its own gets the scalar function back, so an equal
                    // pointer means there is nothing new to time.
                    if (k > 0 && FindSpanRenderer(bytes, filter, isas[k]) == scalar) continue;
                    // Avoids timing one function twice: with sets 0, 1 and 2, where 1 and 2 share
                    // a function, it is registered under the name of 2 alone.
                    if (k > 0 && k < n - 1 &&
                        FindSpanRenderer(bytes, filter, isas[k]) ==
                            FindSpanRenderer(bytes, filter, isas[n - 1]))
                        continue;
                    const std::string name = "Render/" + std::to_string(bytes) + "B_" +
                                             kFilterNames[f] + "/" + SizeName(s) + "/" +
                                             VectorIsaName(isas[k]);
                    benchmark::RegisterBenchmark(name.c_str(), BM_Render, bytes, filter, s, isas[k])
                        ->Unit(benchmark::kMillisecond);
                }
            }
        }
        // This name and the two below must equal the vs= strings that the other benchmarks put in
        // their labels, including the form SizeName gives the size.
        benchmark::RegisterBenchmark(("Anchor/Memset/" + SizeName(s)).c_str(), BM_Memset, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/RemapNearest/" + SizeName(s)).c_str(), BM_Remap, s,
                                     static_cast<int>(cv::INTER_NEAREST))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Anchor/RemapLinear/" + SizeName(s)).c_str(), BM_Remap, s,
                                     static_cast<int>(cv::INTER_LINEAR))
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Tables/" + SizeName(s)).c_str(), BM_Tables, s)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("TiltFrame/1920x1080", BM_TiltFrame)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/3880x1125/32bit", BM_Load, 32, 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/3880x1125/32bit/one-buffer", BM_Load, 32, 1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Load/3880x1125/16bit", BM_Load, 16, 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Anchor/JpegDecode", BM_JpegDecode, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("JpegDecodeIntoRows", BM_JpegDecode, true)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace
}  // namespace tourview::bench

int main(int argc, char** argv) {
    // The names depend on the vector sets this machine has, so registration happens here and must
    // come before the run. Arguments the library does not know end the program with status 1.
    tourview::bench::Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
