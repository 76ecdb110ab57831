// The sphere's memory and its pyramid. One allocation holds every level, each with its
// seam word and bottom row, so a refused allocation leaves nothing behind.
#include "SpherePicture.h"

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tourview {

namespace {

int CountLevels(int width, int height) {
    int n = 1;
    while (n < SpherePicture::kMaxLevels && (width & 1) == 0 && (height & 1) == 0 &&
           width / 2 >= SpherePicture::kMinLevelWidth) {
        width /= 2;
        height /= 2;
        ++n;
    }
    return n;
}

bool SizeAccepted(int width, int height) {
    return width >= SpherePicture::kMinWidth && height >= SpherePicture::kMinHeight &&
           width <= SpherePicture::kMaxWidth && height <= SpherePicture::kMaxHeight;
}

std::size_t WordsFor(int width, int height, int levels) {
    std::size_t words = 0;
    for (int i = 0; i < levels; ++i) {
        words += static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 2);
        width /= 2;
        height /= 2;
    }
    return words;
}

// The picture's memory, on large pages where the system gives them to those who ask. A
// new sphere's first writes fault its memory in page by page; in 4 KB pages that costs
// more than decoding the picture (tens of thousands of faults for an 8K sphere), in 2 MB
// pages a few dozen. The block is aligned to them and rounded up to a whole one, which
// only a picture of 32 MB or more can spare within its memory bound.
PackedPixel* AllocateWords(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    if (bytes >= 16 * kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* p = std::aligned_alloc(kLargePage, rounded);
        if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<PackedPixel*>(p);
    }
#endif
    return static_cast<PackedPixel*>(std::malloc(bytes));
}

// A row turned half way round into `to`.
void HalfTurn(const PackedPixel* from, PackedPixel* to, int width) {
    const int half = width / 2;
    std::memcpy(to, from + half, sizeof(PackedPixel) * static_cast<std::size_t>(width - half));
    std::memcpy(to + (width - half), from, sizeof(PackedPixel) * static_cast<std::size_t>(half));
}

// The rows beyond the poles and each row's first word after its end.
void FillMargins(const SphereLevel& level) {
    HalfTurn(level.Row(0), level.Row(-1), level.width);
    HalfTurn(level.Row(level.height - 1), level.Row(level.height), level.width);
    for (int y = -1; y <= level.height; ++y) {
        PackedPixel* row = level.Row(y);
        row[level.width] = row[0];
    }
}

// AverageFour over a row's first words, four at a time, equal to it bit for bit; returns
// how many it made (the rest are the caller's).
int AverageRow(const PackedPixel* a, const PackedPixel* b, PackedPixel* d, int width, int depth) {
    int x = 0;
#if defined(__SSE2__)
    const auto load = [](const PackedPixel* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    };
    const auto even = [](__m128i p, __m128i q) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p), _mm_castsi128_ps(q), 0x88));
    };
    const auto odd = [](__m128i p, __m128i q) {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(p), _mm_castsi128_ps(q), 0xDD));
    };
    if (depth == 16) {
        // Spread fields have room for the sum of four in their own 32-bit word.
        const __m128i half = _mm_set1_epi32(2 | 2 << 11 | 2 << 23);
        const __m128i mask = _mm_set1_epi32(static_cast<int>(kSpreadMask));
        for (; x + 4 <= width; x += 4) {
            const __m128i a0 = load(a + 2 * x), a1 = load(a + 2 * x + 4);
            const __m128i b0 = load(b + 2 * x), b1 = load(b + 2 * x + 4);
            __m128i sum = _mm_add_epi32(_mm_add_epi32(even(a0, a1), odd(a0, a1)),
                                        _mm_add_epi32(even(b0, b1), odd(b0, b1)));
            sum = _mm_and_si128(_mm_srli_epi32(_mm_add_epi32(sum, half), 2), mask);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), sum);
        }
        return x;
    }
    // Halved channels in 16-bit lanes: a row's neighbours side by side, the two rows added.
    const __m128i channels = _mm_set1_epi32(0x7F7F7F);
    const __m128i zero = _mm_setzero_si128();
    const __m128i two = _mm_set1_epi16(2);
    const auto pairs = [&](__m128i p, __m128i q) {
        p = _mm_and_si128(p, channels);
        q = _mm_and_si128(q, channels);
        // Lanes of words 0 1 | 2 3: the sums of 0 + 1 and 2 + 3 in the low halves.
        const __m128i p0 = _mm_unpacklo_epi8(p, zero), p1 = _mm_unpackhi_epi8(p, zero);
        const __m128i q0 = _mm_unpacklo_epi8(q, zero), q1 = _mm_unpackhi_epi8(q, zero);
        return _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi64(p0, p1), _mm_unpackhi_epi64(p0, p1)),
                             _mm_add_epi16(_mm_unpacklo_epi64(q0, q1), _mm_unpackhi_epi64(q0, q1)));
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i lo =
            _mm_srli_epi16(_mm_add_epi16(pairs(load(a + 2 * x), load(b + 2 * x)), two), 2);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(pairs(load(a + 2 * x + 4), load(b + 2 * x + 4)), two), 2);
        const __m128i words = _mm_and_si128(_mm_packus_epi16(lo, hi), channels);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), words);
    }
#else
    (void)a;
    (void)b;
    (void)d;
    (void)width;
    (void)depth;
#endif
    return x;
}

}  // namespace

void SpherePicture::FreeWords::operator()(PackedPixel* p) const {
    std::free(p);
}

std::string SphereErrorText(SphereError error, int width, int height) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    const std::string limit = std::to_string(SpherePicture::kMaxWidth) + " x " +
                              std::to_string(SpherePicture::kMaxHeight);
    switch (error) {
        case SphereError::None:
            return {};
        case SphereError::TooLarge:
            return "The panorama is " + size + " pixels; a full-sphere panorama can be at most " +
                   limit + " pixels.";
        case SphereError::TooSmall:
            return "The panorama is " + size + " pixels; a full-sphere panorama needs at least " +
                   std::to_string(SpherePicture::kMinWidth) + " x " +
                   std::to_string(SpherePicture::kMinHeight) + " pixels.";
        case SphereError::NoMemory: {
            const std::size_t mb = (SpherePicture::BytesFor(width, height) + (1u << 20) - 1) >> 20;
            return "There is not enough memory for the panorama of " + size + " pixels: it needs " +
                   std::to_string(mb) + " MB (the largest full-sphere panorama, " + limit +
                   " pixels, needs " +
                   std::to_string((SpherePicture::BytesFor(SpherePicture::kMaxWidth,
                                                           SpherePicture::kMaxHeight) +
                                   (1u << 20) - 1) >>
                                  20) +
                   " MB).";
        }
    }
    return {};
}

std::size_t SpherePicture::BytesFor(int width, int height) {
    if (!SizeAccepted(width, height)) return 0;
    return WordsFor(width, height, CountLevels(width, height)) * sizeof(PackedPixel);
}

int SpherePicture::LevelsFor(int width, int height) {
    return SizeAccepted(width, height) ? CountLevels(width, height) : 0;
}

SphereError SpherePicture::Allocate(int width, int height, int depth) {
    // A block of the same size serves again: its memory is already the process's, where a
    // new one would be faulted in and cleared page by page as the loader first writes it.
    std::unique_ptr<PackedPixel, FreeWords> kept;
    if (Allocated() && bytes_ == BytesFor(width, height)) kept = std::move(words_);
    Free();
    SphereError error = SphereError::None;
    if (width > kMaxWidth || height > kMaxHeight) {
        error = SphereError::TooLarge;
    } else if (width < kMinWidth || height < kMinHeight) {
        error = SphereError::TooSmall;
    } else {
        const std::size_t bytes = BytesFor(width, height);
        PackedPixel* p = kept ? kept.release() : AllocateWords(bytes);
        if (p == nullptr) {
            error = SphereError::NoMemory;
        } else {
            words_.reset(p);
            bytes_ = bytes;
        }
    }
    if (error != SphereError::None) {
        message_ = SphereErrorText(error, width, height);
        return error;
    }
    depth_ = depth;
    levelCount_ = CountLevels(width, height);
    PackedPixel* at = words_.get();
    for (int i = 0; i < levelCount_; ++i) {
        SphereLevel& l = levels_[i];
        l.pitch = static_cast<std::size_t>(width) + 1;
        l.words = at + l.pitch;  // row 0, below the row beyond the top pole
        l.width = width;
        l.height = height;
        at += l.pitch * static_cast<std::size_t>(height + 2);
        width /= 2;
        height /= 2;
    }
    return SphereError::None;
}

void SpherePicture::Free() {
    words_.reset();
    for (SphereLevel& l : levels_)
        l = SphereLevel{};
    levelCount_ = 0;
    bytes_ = 0;
    message_.clear();
}

PackedPixel AverageFour(PackedPixel p, PackedPixel q, PackedPixel r, PackedPixel s, int depth) {
    if (depth == 16) {
        // Spread channels have room for four 5-bit values: one add, a rounding term per
        // channel, one shift and the mask.
        constexpr std::uint32_t kHalfPerChannel = 2u | 2u << 11 | 2u << 23;
        return ((p + q + r + s + kHalfPerChannel) >> 2) & kSpreadMask;
    }
    // Halved channels (7 bits, 8 apart) would carry: add them in 16-bit lanes.
    const auto lanes = [](std::uint32_t v) {
        return (v & 0x7Fu) | static_cast<std::uint64_t>(v & 0x7F00u) << 8 |
               static_cast<std::uint64_t>(v & 0x7F0000u) << 16;
    };
    const std::uint64_t sum =
        ((lanes(p) + lanes(q) + lanes(r) + lanes(s) + 0x0000000200020002ull) >> 2);
    return static_cast<std::uint32_t>((sum & 0x7F) | ((sum >> 8) & 0x7F00) |
                                      ((sum >> 16) & 0x7F0000));
}

void SpherePicture::AverageLevelRow(int level, int y) {
    const SphereLevel& up = levels_[level - 1];
    const SphereLevel& l = levels_[level];
    const PackedPixel* a = up.Row(2 * y);
    const PackedPixel* b = up.Row(2 * y + 1);
    PackedPixel* d = l.Row(y);
    for (int x = AverageRow(a, b, d, l.width, depth_); x < l.width; ++x)
        d[x] = AverageFour(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1], depth_);
}

void SpherePicture::BuildPyramid(bool firstLevelMade) {
    if (!Allocated()) return;
    FillMargins(levels_[0]);
    // Each word of a level averages the 2 x 2 block of the level above.
    for (int i = 1; i < levelCount_; ++i) {
        if (i > 1 || !firstLevelMade) {
            for (int y = 0; y < levels_[i].height; ++y)
                AverageLevelRow(i, y);
        }
        FillMargins(levels_[i]);
    }
}

}  // namespace tourview
