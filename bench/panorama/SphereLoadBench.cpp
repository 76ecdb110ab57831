// Loading full-sphere panoramas as the viewer loads a plain 2:1 picture: through the
// engine's loader and a row source that keeps spheres whole. The load of an 8192 x 4096
// sphere (decoded whole, then its pyramid) against a plain decode of the same file, and
// the same with a coarse first view before it (/coarse-first), of the test scene and of
// the scene with a photograph's grain (/grain). The coarse first view of a 16384 x 8192
// sphere as the viewer opens it (the picture checked, then loaded), of both scenes, against
// the full decode of its file and against the decoder's own eighth-size decode. Loads use
// two threads (the coarse decode, and the packing of rows beside the decoder), so they are
// timed on the wall clock (/real_time), their interleaved anchors too. Each load's anchor
// decode also runs untimed before it: its mean time is the counter anchor_ms, whose ratio
// bench/compare.sh prints as "interleaved", steady where the machine's speed wanders.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PanoProgram.h"
#include "Panorama.h"
#include "PlainPanoSource.h"
#include "TestPanorama.h"

namespace tourview::bench {
namespace {

// A generated sphere's JPEG in a folder of its own, made on first use. The test scene is
// mostly flat colour, which a decoder runs through far faster than a photograph; with
// grain, every pixel carries noise of up to 12 levels, as a camera's pictures do, so that
// the decoder's share of a load is a photograph's.
class SphereFile {
  public:
    SphereFile(int width, int height, bool grain) {
        char pattern[] = "/tmp/spherebenchXXXXXX";
        dir_ = ::mkdtemp(pattern) ? pattern : "/tmp";
        path_ = dir_ + "/sphere.jpg";
        std::vector<std::uint8_t> rgb = MakeTestPanoramaRgb(width, height);
        std::uint32_t r = 12345;
        if (grain) {
            for (std::uint8_t& v : rgb) {
                r = r * 1664525u + 1013904223u;
                const int n = static_cast<int>((r >> 24) % 25) - 12;
                v = static_cast<std::uint8_t>(std::clamp(v + n, 0, 255));
            }
        }
        if (!WriteJpeg(path_, rgb, width, height)) std::abort();
    }
    ~SphereFile() {
        std::remove(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    const std::string& Path() const { return path_; }

  private:
    std::string dir_, path_;
};

enum class Scene { Plain8K, Grain8K, Plain16K, Grain16K };

SphereFile& File(Scene scene) {
    switch (scene) {
        case Scene::Plain8K: {
            static SphereFile file(8192, 4096, false);
            return file;
        }
        case Scene::Grain8K: {
            static SphereFile file(8192, 4096, true);
            return file;
        }
        case Scene::Grain16K: {
            static SphereFile file(16384, 8192, true);
            return file;
        }
        case Scene::Plain16K:
            break;
    }
    static SphereFile file(16384, 8192, false);
    return file;
}

// The anchor: the file decoded row by row into one row, as a plain program would; at
// 1 / scale of its size, the decoder's own least work for a coarse view.
void DecodePlain(const SphereFile& file, int scale = 1) {
    std::FILE* f = std::fopen(file.Path().c_str(), "rb");
    if (f == nullptr) std::abort();
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = static_cast<unsigned>(scale);
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(cinfo.output_width) * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(row.data());
}

// This thread's processor time, as the benchmarks' own times count it; or the wall clock,
// for a benchmark timed by it.
double ThreadSeconds(bool wall = false) {
    timespec t{};
    clock_gettime(wall ? CLOCK_MONOTONIC : CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The viewer's --plain source on the calling thread. The full detail's worker runs at once
// where the load asks for it, or (holdDetail) waits for RunHeldDetail, so that a load ends
// when its coarse first view is in place.
class SphereServices : public InlinePanoServices {
  public:
    PlainPanoSource source;
    bool holdDetail = false;
    SphereServices() { source.SetKeepSpheres(true); }
    PanoRowSource& Source() override { return source; }
    void EndProgram() override { std::abort(); }
    void StartWorker(std::function<void()> work, std::function<void()> done) override {
        if (holdDetail) {
            held_ = {std::move(work), std::move(done)};
            return;
        }
        work();
        done();
    }
    void RunHeldDetail() {
        auto [work, done] = std::exchange(held_, {});
        if (work) work();
        if (done) done();
    }

  private:
    std::pair<std::function<void()>, std::function<void()>> held_;
};

// One engine loading the sphere file again and again, 32-bit packing as on most screens.
struct SphereLoader {
    SphereServices services;
    PanoEngine engine;
    explicit SphereLoader(bool holdDetail) {
        services.holdDetail = holdDetail;
        engine.SetServices(&services);
        engine.screenDepth = 32;
        engine.PanoInit(nullptr, 0, 0);
    }
    void Load(benchmark::State& state, const SphereFile& file) {
        engine.panoDepth = 0;  // defeat the same-file shortcut
        if (!engine.PanoLoad(file.Path().c_str())) state.SkipWithError("load failed");
    }
};

void Report(benchmark::State& state, double anchorSeconds, const std::string& anchor) {
    state.counters["anchor_ms"] = benchmark::Counter(
        1000 * anchorSeconds /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations())));
    state.SetLabel("vs=" + anchor);
}

// The whole load, as the viewer makes it (or, coarseFirst, with a coarse first view for an
// 8K sphere too): then the full detail and its pyramid.
void BM_SphereLoad(benchmark::State& state, Scene scene, bool coarseFirst, std::string anchor) {
    const SphereFile& file = File(scene);
    SphereLoader loader(false);
    if (coarseFirst) loader.engine.coarseFirstWidth = 8192;
    // One load first, untimed: the viewer's later loads find the memory of the sphere
    // before, as these do.
    loader.Load(state, file);
    DecodePlain(file);
    double anchorSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const double t0 = ThreadSeconds(true);
        DecodePlain(file);
        anchorSeconds += ThreadSeconds(true) - t0;
        state.ResumeTiming();
        loader.Load(state, file);
    }
    if (loader.engine.SphereDetailLoading()) state.SkipWithError("detail not loaded");
    Report(state, anchorSeconds, anchor);
}

// Until the coarse first view can be drawn, as the viewer opens an author's picture: its
// check, then the load.
void BM_SphereCoarseFirst(benchmark::State& state, Scene scene, std::string anchor) {
    const SphereFile& file = File(scene);
    SphereLoader loader(true);
    loader.Load(state, file);
    DecodePlain(file);
    double anchorSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The last load's detail, as the worker would have made it meanwhile.
        loader.services.RunHeldDetail();
        const double t0 = ThreadSeconds(true);
        DecodePlain(file);
        anchorSeconds += ThreadSeconds(true) - t0;
        state.ResumeTiming();
        if (!loader.services.source.Check(file.Path()).empty()) state.SkipWithError("refused");
        loader.Load(state, file);
    }
    if (!loader.engine.SphereDetailLoading()) state.SkipWithError("no coarse first view");
    loader.services.RunHeldDetail();
    Report(state, anchorSeconds, anchor + " vs=" + anchor + "/eighth");
}

void BM_JpegDecode(benchmark::State& state, Scene scene, int scale) {
    const SphereFile& file = File(scene);
    for (auto _ : state)
        DecodePlain(file, scale);
}

void Register() {
    const auto load = [](benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond); };
    for (const auto& [scene, name] : {std::pair{Scene::Plain8K, std::string("8192x4096")},
                                      std::pair{Scene::Grain8K, std::string("8192x4096/grain")}}) {
        const std::string anchor = "Anchor/JpegDecode/" + name;
        // On the wall clock: the load packs rows on a second thread.
        load(benchmark::RegisterBenchmark(("SphereLoad/" + name).c_str(), BM_SphereLoad, scene,
                                          false, anchor)
                 ->UseRealTime());
        load(benchmark::RegisterBenchmark(("SphereLoad/" + name + "/coarse-first").c_str(),
                                          BM_SphereLoad, scene, true, anchor)
                 ->UseRealTime());
        load(benchmark::RegisterBenchmark(anchor.c_str(), BM_JpegDecode, scene, 1));
    }
    for (const auto& [scene, name] : {std::pair{Scene::Plain16K, std::string("16384x8192")},
                                      std::pair{Scene::Grain16K, std::string("16384x8192/grain")}}) {
        const std::string anchor = "Anchor/JpegDecode/" + name;
        load(benchmark::RegisterBenchmark(("SphereCoarseFirst/" + name).c_str(),
                                          BM_SphereCoarseFirst, scene, anchor)
                 ->UseRealTime());
        load(benchmark::RegisterBenchmark(anchor.c_str(), BM_JpegDecode, scene, 1));
        load(benchmark::RegisterBenchmark((anchor + "/eighth").c_str(), BM_JpegDecode, scene, 8));
    }
}

}  // namespace
}  // namespace tourview::bench

int main(int argc, char** argv) {
    tourview::bench::Register();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
