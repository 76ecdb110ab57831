#include "CoarseJpeg.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <sys/mman.h>

namespace tourview {

namespace {

constexpr int kFastBits = 10;
constexpr int kMaxBlocksInMcu = 10;
// Far past the largest sphere (16384 x 8192 in 4:4:4 has 6.3 million blocks).
constexpr std::size_t kMaxBlocks = std::size_t{1} << 26;
// The second thread tries every place in the MCU for its first block, for this many bits
// of its data, and goes on with the one decode they come down to: mostly the true one
// within a few hundred bits, and a wrong one left alone mostly fails within the window.
constexpr std::uint64_t kHypothesisWindowBits = 1 << 15;
// How often it starts again further on when every guess fails within the window.
constexpr int kGuessAttempts = 8;
constexpr std::size_t kPublishEvery = 256;

// A Huffman table: a lookahead table for codes of up to kFastBits bits and the canonical
// limits for the longer ones.
struct HuffTable {
    bool defined = false;
    // symbol | length << 8 for the codes that fit the lookahead; 0 for longer codes.
    std::array<std::uint16_t, 1 << kFastBits> fast{};
    // An AC symbol's code and extra bits together | the coefficients it advances << 8:
    // the run and one more, 16 for a run of sixteen zeros, kEndOfBlock for the end of the
    // block. 0 for longer codes.
    std::array<std::uint16_t, 1 << kFastBits> skip{};
    std::array<std::int32_t, 17> maxCode{};  // the last code of each length, -1 for none
    std::array<std::int32_t, 17> offset{};   // values index of a length's code, less the code
    std::array<std::uint8_t, 256> values{};
    int count = 0;
};

// Added to the coefficient index by an end of block: past any index a run reaches, so that
// the block's loop ends and an overrun (65..79) still shows.
constexpr int kEndOfBlock = 128;

bool BuildTable(HuffTable& t, const std::uint8_t* counts, const std::uint8_t* values, int n) {
    t = HuffTable{};
    std::int32_t code = 0;
    int k = 0;
    for (int l = 1; l <= 16; ++l) {
        const int c = counts[l - 1];
        t.offset[l] = k - code;
        code += c;
        k += c;
        // Codes may not run out, nor take the all-ones code of a length.
        if (code >= (std::int32_t{1} << l)) return false;
        t.maxCode[l] = c > 0 ? code - 1 : -1;
        if (l <= kFastBits) {
            for (int i = 0; i < c; ++i) {
                const std::int32_t own = code - c + i;
                const std::uint8_t sym = values[k - c + i];
                const int first = own << (kFastBits - l), last = (own + 1) << (kFastBits - l);
                const int run = sym >> 4, size = sym & 15;
                const int advance = size != 0 ? run + 1 : run == 15 ? 16 : kEndOfBlock;
                for (int j = first; j < last; ++j) {
                    t.fast[j] = static_cast<std::uint16_t>(sym | l << 8);
                    t.skip[j] = static_cast<std::uint16_t>((l + size) | advance << 8);
                }
            }
        }
        code <<= 1;
    }
    if (k != n) return false;
    std::copy(values, values + n, t.values.begin());
    t.count = n;
    t.defined = true;
    return true;
}

bool HasFF(std::uint64_t w) {
    const std::uint64_t v = ~w;
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// The entropy-coded bits, stuffed zero bytes removed. At a marker (or the end of the
// bytes) it stops and feeds zero bits; realEnd is then the position where the data ended.
struct BitReader {
    const std::uint8_t* p = nullptr;
    const std::uint8_t* end = nullptr;
    std::uint64_t acc = 0;  // the next bits, from the top
    int bits = 0;
    std::uint64_t loaded = 0;  // bits taken into acc, fill included
    std::uint64_t realEnd = 0;
    bool atMarker = false;

    BitReader() = default;
    BitReader(const std::uint8_t* from, const std::uint8_t* to) : p(from), end(to) {}

    std::uint64_t Position() const { return loaded - static_cast<std::uint64_t>(bits); }
    bool Overran() const { return atMarker && Position() > realEnd; }

    void Refill() {
        while (bits <= 56) {
            if (!atMarker && end - p >= 8) {
                std::uint64_t w;
                std::memcpy(&w, p, 8);
                if (!HasFF(w)) {
                    w = __builtin_bswap64(w);
                    const int n = (64 - bits) >> 3;
                    acc |= w >> bits;
                    bits += 8 * n;
                    if (bits < 64) acc &= ~(~0ull >> bits);
                    p += n;
                    loaded += 8 * static_cast<std::uint64_t>(n);
                    return;
                }
            }
            unsigned byte = 0;
            if (!atMarker) {
                if (p < end && *p != 0xFF) {
                    byte = *p++;
                } else if (end - p >= 2 && p[1] == 0) {
                    byte = 0xFF;
                    p += 2;
                } else {
                    atMarker = true;
                    realEnd = loaded;
                }
            }
            acc |= static_cast<std::uint64_t>(byte) << (56 - bits);
            bits += 8;
            loaded += 8;
        }
    }
    std::uint32_t Peek(int n) const { return static_cast<std::uint32_t>(acc >> (64 - n)); }
    void Skip(int n) {
        acc <<= n;
        bits -= n;
    }
    std::int32_t Get(int n) {
        if (n == 0) return 0;
        const std::int32_t v = static_cast<std::int32_t>(acc >> (64 - n));
        Skip(n);
        return v;
    }
};

// A code longer than the lookahead; -1 when no code matches.
int SlowSymbol(BitReader& r, const HuffTable& t) {
    const std::uint32_t c16 = r.Peek(16);
    for (int l = kFastBits + 1; l <= 16; ++l) {
        const std::int32_t c = static_cast<std::int32_t>(c16 >> (16 - l));
        if (c <= t.maxCode[l]) {
            const int at = c + t.offset[l];
            if (at < 0 || at >= t.count) return -1;
            r.Skip(l);
            return t.values[at];
        }
    }
    return -1;
}

// One block: its DC difference, the AC coefficients stepped over. False for a code that is
// in no table or a block that runs past its 64 coefficients.
inline bool DecodeBlock(BitReader& r, const HuffTable& dc, const HuffTable& ac, int& diff) {
    if (r.bits < 32) r.Refill();
    int s;
    const std::uint16_t e = dc.fast[r.Peek(kFastBits)];
    if (e != 0) {
        r.Skip(e >> 8);
        s = e & 0xFF;
    } else {
        s = SlowSymbol(r, dc);
    }
    if (s < 0 || s > 11) return false;
    const std::int32_t v = r.Get(s);
    diff = s == 0 ? 0 : v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
    int k = 1;
    while (k < 64) {
        if (r.bits < 32) r.Refill();
        const std::uint16_t a = ac.skip[r.Peek(kFastBits)];
        if (a != 0) {
            r.Skip(a & 0xFF);
            k += a >> 8;
            continue;
        }
        const int sym = SlowSymbol(r, ac);
        if (sym < 0) return false;
        const int run = sym >> 4, size = sym & 15;
        if (size != 0) {
            r.Skip(size);
            k += run + 1;
        } else if (run == 15) {
            k += 16;
        } else {
            break;
        }
    }
    return k <= 64 || k >= kEndOfBlock;
}

struct Component {
    int id = 0;
    int h = 1, v = 1;  // sampling factors as placed in the MCU (1 in a one-component scan)
    int quant = 0;
    int firstSlot = 0;  // its first block's place in the MCU
};

struct Slot {
    int comp = 0;
    const HuffTable* dc = nullptr;
    const HuffTable* ac = nullptr;
};

// Scratch memory of a decode, in large pages where the system has them: a picture's worth
// of fresh small pages costs more to fault in than the decode itself.
template <class T>
class LargeArray {
  public:
    LargeArray() = default;
    LargeArray(const LargeArray&) = delete;
    LargeArray& operator=(const LargeArray&) = delete;
    ~LargeArray() { Free(); }
    bool Reserve(std::size_t count) {
        if (count <= capacity_) return true;
        Free();
        constexpr std::size_t kPage = std::size_t{2} << 20;
        const bool large = count * sizeof(T) >= kPage;
        const std::size_t bytes =
            large ? (count * sizeof(T) + kPage - 1) / kPage * kPage : count * sizeof(T);
        void* p = large ? std::aligned_alloc(kPage, bytes) : std::malloc(bytes);
        if (p == nullptr) return false;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
        if (large) madvise(p, bytes, MADV_HUGEPAGE);
#endif
        data_ = static_cast<T*>(p);
        capacity_ = bytes / sizeof(T);
        return true;
    }
    void Free() {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
    }
    void Swap(LargeArray& other) {
        std::swap(data_, other.data_);
        std::swap(capacity_, other.capacity_);
    }
    T* Data() const { return data_; }
    std::size_t Capacity() const { return capacity_; }

  private:
    T* data_ = nullptr;
    std::size_t capacity_ = 0;
};

// What a block's DC prediction makes of a sample, as an 8x8 block's inverse transform
// reduced to one output pixel rounds it.
inline std::uint8_t DcSample(std::uint16_t pred, int quant) {
    const int v = ((static_cast<std::int16_t>(pred) * quant + 4) >> 3) + 128;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// A block start of the second thread's decode, with its predictions before the block.
struct SyncRecord {
    std::uint32_t pos;  // bits from the second thread's starting byte
    std::array<std::uint16_t, 3> pred;
    std::uint8_t slot;
};

constexpr std::size_t kMaxSyncRecords = (std::size_t{2} << 20) / sizeof(SyncRecord);
constexpr int kEndRing = 16;

// What the second thread of a split without restart markers leaves for the first.
struct SecondHalf {
    const std::uint8_t* start = nullptr;
    std::uint64_t windowBits = 0;
    SyncRecord* records = nullptr;  // kMaxSyncRecords, for the blocks within the window
    std::atomic<std::size_t> published{0};
    std::atomic<bool> recordsEnd{false};
    std::atomic<bool> done{false};
    std::atomic<bool> abandon{false};
    // Each block's DC prediction, the second thread's own, from its first recorded block.
    std::uint16_t* values = nullptr;
    std::size_t capacity = 0;
    // Valid once done: the blocks decoded, where the last ones ended, where the data ended
    // and whether an end-of-image marker follows it.
    std::size_t count = 0;
    std::array<std::uint64_t, kEndRing> ends{};
    std::uint64_t realEnd = 0;
    bool reachedEnd = false;
};

}  // namespace

class CoarseJpeg::Decoder {
  public:
    bool Parse(const std::uint8_t* data, std::size_t size);
    bool Decode(const CoarseJpegOptions& options, CoarseSplit& split);
    int Width() const { return (width_ + 7) / 8; }
    int Height() const { return (height_ + 7) / 8; }
    // Every row into `rgb`, the picture's rows split between `threads` threads.
    bool MakeRows(int threads);
    const std::uint8_t* Rgb() const { return rgb.Data(); }

  private:
    void Samples(int c, int y, std::uint8_t* out) const;
    void MakeRowRange(int first, int last) const;
    bool DecodeRun(const std::uint8_t* from, int firstMcu, int lastMcu,
                   const std::uint8_t* endMarker);
    bool DecodeSplitAtRestart(CoarseSplit& split);
    bool DecodeSplitBySync(const CoarseJpegOptions& options, bool& synced);
    void RunSecondHalf(SecondHalf& half) const;
    bool AtSegmentEnd(BitReader& r, int code, const std::uint8_t* at) const;
    int Next(int slot) const { return slot + 1 == blocksInMcu_ ? 0 : slot + 1; }

    const std::uint8_t* end_ = nullptr;
    const std::uint8_t* scan_ = nullptr;  // the first byte of entropy data
    int width_ = 0, height_ = 0;
    int hmax_ = 1, vmax_ = 1;
    int mcusWide_ = 0, mcusHigh_ = 0, mcuCount_ = 0;
    std::size_t blockCount_ = 0;
    int restart_ = 0;
    int compCount_ = 0;
    std::array<Component, 3> comps_{};
    std::array<Slot, kMaxBlocksInMcu> slots_{};
    int blocksInMcu_ = 0;
    std::array<HuffTable, 4> dcTables_{}, acTables_{};
    std::array<std::array<int, 64>, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    // Each component's block columns within a row of MCUs.
    std::array<std::vector<std::uint32_t>, 3> blockColumns_;

  public:
    // The DC prediction of every block, in the order of the data (MCU by MCU).
    LargeArray<std::uint16_t> dc;
    LargeArray<std::uint16_t> tail;  // the second thread's, before they are joined
    LargeArray<SyncRecord> records;
    LargeArray<std::uint8_t> rgb;  // the picture's rows
};

namespace {

int Be16(const std::uint8_t* p) {
    return p[0] << 8 | p[1];
}

}  // namespace

bool CoarseJpeg::Decoder::Parse(const std::uint8_t* data, std::size_t size) {
    end_ = data + size;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
    const std::uint8_t* p = data + 2;
    bool frame = false, jfif = false, adobe = false;
    int adobeTransform = -1;
    struct FrameComp {
        int id, h, v, q;
    };
    std::array<FrameComp, 3> fc{};
    for (;;) {
        if (end_ - p < 2 || p[0] != 0xFF) return false;
        while (p < end_ && *p == 0xFF)
            ++p;
        if (end_ - p < 3) return false;
        const int marker = *p++;
        const int length = Be16(p);
        if (length < 2 || end_ - p < length) return false;
        const std::uint8_t* seg = p + 2;
        const int n = length - 2;
        p += length;
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
            if (marker == 0xE0 && n >= 5 && std::memcmp(seg, "JFIF", 5) == 0) jfif = true;
            if (marker == 0xEE && n >= 12 && std::memcmp(seg, "Adobe", 5) == 0) {
                adobe = true;
                adobeTransform = seg[11];
            }
            continue;
        }
        switch (marker) {
            case 0xDB: {  // quantisation tables
                for (int i = 0; i < n;) {
                    const int pq = seg[i] >> 4, tq = seg[i] & 15;
                    const int bytes = pq == 0 ? 64 : 128;
                    if (pq > 1 || tq > 3 || n - i - 1 < bytes) return false;
                    for (int j = 0; j < 64; ++j)
                        quant_[tq][j] = pq == 0 ? seg[i + 1 + j] : Be16(seg + i + 1 + 2 * j);
                    quantDefined_[tq] = true;
                    i += 1 + bytes;
                }
                break;
            }
            case 0xC4: {  // Huffman tables
                for (int i = 0; i < n;) {
                    if (n - i < 17) return false;
                    const int tc = seg[i] >> 4, th = seg[i] & 15;
                    if (tc > 1 || th > 3) return false;
                    int total = 0;
                    for (int j = 0; j < 16; ++j)
                        total += seg[i + 1 + j];
                    if (total > 256 || n - i - 17 < total) return false;
                    HuffTable& t = tc == 0 ? dcTables_[th] : acTables_[th];
                    if (!BuildTable(t, seg + i + 1, seg + i + 17, total)) return false;
                    i += 17 + total;
                }
                break;
            }
            case 0xDD:  // restart interval
                if (n != 2) return false;
                restart_ = Be16(seg);
                break;
            case 0xC0:
            case 0xC1: {  // baseline and extended sequential, Huffman-coded
                if (frame || n < 6 || seg[0] != 8) return false;
                height_ = Be16(seg + 1);
                width_ = Be16(seg + 3);
                compCount_ = seg[5];
                if (width_ == 0 || height_ == 0) return false;
                if (compCount_ != 1 && compCount_ != 3) return false;
                if (n != 6 + 3 * compCount_) return false;
                for (int c = 0; c < compCount_; ++c) {
                    const std::uint8_t* d = seg + 6 + 3 * c;
                    fc[c] = {d[0], d[1] >> 4, d[1] & 15, d[2]};
                    if (fc[c].h < 1 || fc[c].h > 4 || fc[c].v < 1 || fc[c].v > 4 || fc[c].q > 3)
                        return false;
                }
                frame = true;
                break;
            }
            case 0xDA: {  // the scan: the one this decoder reads
                if (!frame || n < 1) return false;
                const int ns = seg[0];
                if (ns != compCount_ || n != 4 + 2 * ns) return false;
                const std::uint8_t* tail = seg + 1 + 2 * ns;
                if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return false;
                if (compCount_ == 3) {
                    // Colour the way the full decoder reads it: YCbCr unless marked otherwise.
                    if (adobe && adobeTransform != 1) return false;
                    if (!jfif && !adobe && fc[0].id == 'R' && fc[1].id == 'G' && fc[2].id == 'B')
                        return false;
                }
                for (int c = 0; c < compCount_; ++c) {
                    hmax_ = std::max(hmax_, fc[c].h);
                    vmax_ = std::max(vmax_, fc[c].v);
                }
                if (compCount_ == 1) {
                    hmax_ = vmax_ = 1;
                    fc[0].h = fc[0].v = 1;
                }
                // The first component gives the picture's pixels; the others are shared.
                if (fc[0].h != hmax_ || fc[0].v != vmax_) return false;
                blocksInMcu_ = 0;
                for (int i = 0; i < ns; ++i) {
                    const int id = seg[1 + 2 * i];
                    const int td = seg[2 + 2 * i] >> 4, ta = seg[2 + 2 * i] & 15;
                    int c = 0;
                    while (c < compCount_ && fc[c].id != id)
                        ++c;
                    if (c == compCount_ || td > 3 || ta > 3) return false;
                    if (!dcTables_[td].defined || !acTables_[ta].defined) return false;
                    if (!quantDefined_[fc[c].q]) return false;
                    if (hmax_ % fc[c].h != 0 || vmax_ % fc[c].v != 0) return false;
                    Component& comp = comps_[i];
                    comp.id = c;
                    comp.h = fc[c].h;
                    comp.v = fc[c].v;
                    comp.quant = quant_[fc[c].q][0];
                    comp.firstSlot = blocksInMcu_;
                    for (int dy = 0; dy < comp.v; ++dy) {
                        for (int dx = 0; dx < comp.h; ++dx) {
                            if (blocksInMcu_ == kMaxBlocksInMcu) return false;
                            slots_[blocksInMcu_++] = {i, &dcTables_[td], &acTables_[ta]};
                        }
                    }
                }
                // The scan's order is the MCU's; the picture wants the frame's.
                for (int i = 0; i < ns; ++i)
                    if (comps_[i].id != i) return false;
                mcusWide_ = (width_ + 8 * hmax_ - 1) / (8 * hmax_);
                mcusHigh_ = (height_ + 8 * vmax_ - 1) / (8 * vmax_);
                mcuCount_ = mcusWide_ * mcusHigh_;
                blockCount_ = static_cast<std::size_t>(mcuCount_) * blocksInMcu_;
                if (blockCount_ > kMaxBlocks) return false;
                scan_ = p;
                return true;
            }
            default:
                // Progressive, lossless, arithmetic-coded, hierarchical, a line count
                // after the scan: all for the full decoder.
                return false;
        }
    }
}

// The segment's data ended within its last byte and the marker `code` follows (at `at`
// when given).
bool CoarseJpeg::Decoder::AtSegmentEnd(BitReader& r, int code, const std::uint8_t* at) const {
    r.Refill();
    if (!r.atMarker || r.Position() > r.realEnd || r.realEnd - r.Position() >= 8) return false;
    const std::uint8_t* q = r.p;
    while (q < end_ && *q == 0xFF)
        ++q;
    if (q >= end_ || *q != code) return false;
    return at == nullptr || q == at + 1;
}

// MCUs firstMcu..lastMcu - 1 from `from`, a segment's first byte; restart markers where
// the interval puts them; then the end of image, or the restart marker at endMarker.
bool CoarseJpeg::Decoder::DecodeRun(const std::uint8_t* from, int firstMcu, int lastMcu,
                                    const std::uint8_t* endMarker) {
    BitReader r(from, end_);
    std::uint16_t pred[3] = {0, 0, 0};
    std::uint16_t* out = dc.Data() + static_cast<std::size_t>(firstMcu) * blocksInMcu_;
    for (int m = firstMcu; m < lastMcu; ++m) {
        // Past the data's end the reader gives zero bits, which may decode for ever: a
        // header that claims more blocks than the data holds ends here.
        if (r.Overran()) return false;
        if (restart_ != 0 && m != firstMcu && m % restart_ == 0) {
            if (!AtSegmentEnd(r, 0xD0 + (m / restart_ - 1) % 8, nullptr)) return false;
            const std::uint8_t* q = r.p;
            while (*q == 0xFF)
                ++q;
            r = BitReader(q + 1, end_);
            pred[0] = pred[1] = pred[2] = 0;
        }
        for (int b = 0; b < blocksInMcu_; ++b) {
            const Slot& s = slots_[b];
            int diff;
            if (!DecodeBlock(r, *s.dc, *s.ac, diff)) return false;
            pred[s.comp] = static_cast<std::uint16_t>(pred[s.comp] + diff);
            *out++ = pred[s.comp];
        }
    }
    if (endMarker == nullptr) return AtSegmentEnd(r, 0xD9, nullptr);
    return AtSegmentEnd(r, endMarker[1], endMarker);
}

// Two runs of whole restart intervals, split at the marker nearest past the middle.
bool CoarseJpeg::Decoder::DecodeSplitAtRestart(CoarseSplit& split) {
    const std::uint8_t* marker = nullptr;
    for (const std::uint8_t* q = scan_ + (end_ - scan_) / 2; q + 1 < end_; ++q) {
        q = static_cast<const std::uint8_t*>(std::memchr(q, 0xFF, end_ - q));
        if (q == nullptr || q + 1 >= end_) break;
        if (q[1] >= 0xD0 && q[1] <= 0xD7) {
            marker = q;
            break;
        }
    }
    if (marker == nullptr) return DecodeRun(scan_, 0, mcuCount_, nullptr);
    // The intervals after the marker: one more than the restart markers up to the end of
    // the image.
    int after = 1;
    for (const std::uint8_t* q = marker + 2; q + 1 < end_; ++q) {
        q = static_cast<const std::uint8_t*>(std::memchr(q, 0xFF, end_ - q));
        if (q == nullptr || q + 1 >= end_ || q[1] == 0xD9) break;
        if (q[1] >= 0xD0 && q[1] <= 0xD7) ++after;
    }
    const int intervals = (mcuCount_ + restart_ - 1) / restart_;
    const int first = intervals - after;  // the interval the second run begins with
    if (first < 1 || (first - 1) % 8 != marker[1] - 0xD0) return false;
    split = CoarseSplit::Restart;
    bool second = false;
    std::thread t([&] { second = DecodeRun(marker + 2, first * restart_, mcuCount_, nullptr); });
    const bool one = DecodeRun(scan_, 0, first * restart_, marker);
    t.join();
    return one && second;
}

// The second thread's decode from a byte near the middle: every place in the MCU for its
// first block, until they come down to one decode, which it then follows to the end,
// recording where its blocks start within the first thread's window.
void CoarseJpeg::Decoder::RunSecondHalf(SecondHalf& half) const {
    struct Guess {
        BitReader r;
        int slot;
        bool alive;
    };
    std::array<Guess, kMaxBlocksInMcu> guesses;
    const Guess* g = nullptr;
    const std::uint8_t* from = half.start;
    std::uint64_t base = 0;  // data bits from the starting byte to `from`
    for (int attempt = 0; g == nullptr && attempt < kGuessAttempts && end_ - from >= 16; ++attempt) {
        int alive = blocksInMcu_;
        for (int i = 0; i < blocksInMcu_; ++i) {
            guesses[i] = {BitReader(from, end_), i, true};
            guesses[i].r.loaded = base;
        }
        // The decode furthest behind goes a block further; two that reach the same block
        // start at the same place in the MCU are one from there on. A lone decode goes on
        // to the window's end too: a wrong one mostly meets a code in no table soon.
        for (;;) {
            Guess* behind = nullptr;
            for (int i = 0; i < blocksInMcu_; ++i)
                if (guesses[i].alive &&
                    (behind == nullptr || guesses[i].r.Position() < behind->r.Position()))
                    behind = &guesses[i];
            if (behind == nullptr || behind->r.Position() > base + kHypothesisWindowBits) break;
            int diff;
            const Slot& s = slots_[behind->slot];
            if (!DecodeBlock(behind->r, *s.dc, *s.ac, diff) || behind->r.Overran()) {
                behind->alive = false;
                --alive;
                continue;
            }
            behind->slot = Next(behind->slot);
            for (int i = 0; i < blocksInMcu_; ++i) {
                Guess& o = guesses[i];
                if (&o != behind && o.alive && o.slot == behind->slot &&
                    o.r.Position() == behind->r.Position()) {
                    behind->alive = false;
                    --alive;
                    break;
                }
            }
        }
        // Several still apart: the one that has come furthest. None: again from a byte
        // past where the last of them failed.
        const Guess* furthest = nullptr;
        for (int i = 0; i < blocksInMcu_; ++i) {
            if (guesses[i].alive && (g == nullptr || guesses[i].r.Position() > g->r.Position()))
                g = &guesses[i];
            if (furthest == nullptr || guesses[i].r.p > furthest->r.p) furthest = &guesses[i];
        }
        if (g == nullptr) {
            const std::uint8_t* next = furthest->r.p;
            while (next < end_ && (next[-1] == 0xFF || next[0] == 0xFF))
                ++next;
            for (const std::uint8_t* q = from; q < next; ++q)
                base += q[0] == 0xFF && q + 1 < next && q[1] == 0 ? (++q, 8) : 8;
            from = next;
        }
    }
    std::size_t n = 0, recorded = 0;
    if (g != nullptr) {
        // A copy of its own: the records' and values' stores cannot touch it, so it stays
        // in registers.
        BitReader r = g->r;
        int slot = g->slot;
        std::array<std::uint16_t, 3> pred{};
        bool recording = true;
        for (; n < half.capacity; ++n) {
            const std::uint64_t at = r.Position();
            if (recording) {
                if (at > half.windowBits || recorded == kMaxSyncRecords) {
                    recording = false;
                    half.published.store(recorded, std::memory_order_release);
                    half.recordsEnd.store(true, std::memory_order_release);
                } else {
                    half.records[recorded++] = {static_cast<std::uint32_t>(at), pred,
                                                static_cast<std::uint8_t>(slot)};
                    if (recorded % kPublishEvery == 0)
                        half.published.store(recorded, std::memory_order_release);
                }
            }
            int diff;
            const Slot& s = slots_[slot];
            if (!DecodeBlock(r, *s.dc, *s.ac, diff) || r.Overran()) break;
            pred[s.comp] = static_cast<std::uint16_t>(pred[s.comp] + diff);
            half.values[n] = pred[s.comp];
            half.ends[n % kEndRing] = r.Position();
            slot = Next(slot);
            if (n % 4096 == 0 && half.abandon.load(std::memory_order_relaxed)) break;
        }
        // After the last block: the marker that ends the data, which must end the image.
        if (r.atMarker) {
            const std::uint8_t* q = r.p;
            while (q < end_ && *q == 0xFF)
                ++q;
            half.reachedEnd = q < end_ && *q == 0xD9;
            half.realEnd = r.realEnd;
        }
    }
    half.count = n;
    half.published.store(recorded, std::memory_order_release);
    half.recordsEnd.store(true, std::memory_order_release);
    half.done.store(true, std::memory_order_release);
}

// The first thread decodes from the start; past the second thread's starting byte it
// looks at each block start for the second's record of the same block start and place in
// the MCU. From there on the second's decode is the true one: its predictions, moved by
// the difference of the two threads' predictions there, are the blocks that follow.
bool CoarseJpeg::Decoder::DecodeSplitBySync(const CoarseJpegOptions& options, bool& synced) {
    synced = false;
    const std::uint8_t* start = scan_ + (end_ - scan_) / 2;
    while (start < end_ && (start[-1] == 0xFF || start[0] == 0xFF))
        ++start;
    if (end_ - start < 16 || !tail.Reserve(blockCount_) || !records.Reserve(kMaxSyncRecords))
        return DecodeRun(scan_, 0, mcuCount_, nullptr);
    // The data bits before the starting byte: its bytes less the stuffed zeros.
    std::uint64_t stuffed = 0;
    for (const std::uint8_t* q = scan_; q < start;) {
        q = static_cast<const std::uint8_t*>(std::memchr(q, 0xFF, start - q));
        if (q == nullptr) break;
        if (q + 1 < start && q[1] == 0) ++stuffed;
        q += 2;
    }
    const std::uint64_t anchor = 8 * (static_cast<std::uint64_t>(start - scan_) - stuffed);

    SecondHalf half;
    half.start = start;
    half.windowBits = options.syncWindowBits;
    half.records = records.Data();
    half.values = tail.Data();
    half.capacity = blockCount_;
    std::thread t([this, &half] { RunSecondHalf(half); });

    BitReader r(scan_, end_);
    std::uint16_t pred[3] = {0, 0, 0};
    std::uint16_t* out = dc.Data();
    bool watching = true, ok = true, adopted = false;
    std::size_t cursor = 0;
    for (int m = 0; ok && !adopted && m < mcuCount_; ++m) {
        if (r.Overran()) {
            ok = false;
            break;
        }
        for (int b = 0; b < blocksInMcu_; ++b) {
            if (watching && r.Position() >= anchor) {
                const std::uint64_t rel = r.Position() - anchor;
                // The second thread's records up to here.
                for (;;) {
                    const std::size_t avail = half.published.load(std::memory_order_acquire);
                    while (cursor < avail && half.records[cursor].pos < rel)
                        ++cursor;
                    if (cursor < avail) break;
                    if (half.recordsEnd.load(std::memory_order_acquire) &&
                        avail == half.published.load(std::memory_order_acquire)) {
                        watching = false;
                        half.abandon = true;
                        break;
                    }
                    std::this_thread::yield();
                }
                // Where the first thread has met a marker its decode is no longer the data's.
                if (watching && half.records[cursor].pos == rel &&
                    half.records[cursor].slot == b && !r.atMarker) {
                    watching = false;
                    t.join();
                    // The rest of the picture from the second thread's decode, when it
                    // reaches the end of the image.
                    const std::size_t at = static_cast<std::size_t>(m) * blocksInMcu_ + b;
                    const std::size_t need = blockCount_ - at;
                    const std::size_t beyond = half.count - cursor - need;
                    if (half.count - cursor >= need && beyond < kEndRing && half.reachedEnd) {
                        const std::uint64_t last = half.ends[(cursor + need - 1) % kEndRing];
                        if (last <= half.realEnd && half.realEnd - last < 8) {
                            std::array<std::uint16_t, 3> shift{};
                            for (int c = 0; c < compCount_; ++c)
                                shift[c] = static_cast<std::uint16_t>(
                                    pred[c] - half.records[cursor].pred[c]);
                            const std::uint16_t* from = half.values + cursor;
                            int slot = b;
                            for (std::size_t i = 0; i < need; ++i) {
                                out[i] = static_cast<std::uint16_t>(from[i] +
                                                                    shift[slots_[slot].comp]);
                                slot = Next(slot);
                            }
                            adopted = true;
                            break;
                        }
                    }
                }
            }
            const Slot& s = slots_[b];
            int diff;
            if (!DecodeBlock(r, *s.dc, *s.ac, diff)) {
                ok = false;
                break;
            }
            pred[s.comp] = static_cast<std::uint16_t>(pred[s.comp] + diff);
            *out++ = pred[s.comp];
        }
    }
    half.abandon = true;
    if (t.joinable()) t.join();
    if (adopted) {
        synced = true;
        return true;
    }
    return ok && AtSegmentEnd(r, 0xD9, nullptr);
}

bool CoarseJpeg::Decoder::Decode(const CoarseJpegOptions& options, CoarseSplit& split) {
    split = CoarseSplit::OneThread;
    if (!dc.Reserve(blockCount_)) return false;
    // Where each block column of each component is within a row of MCUs.
    for (int c = 0; c < compCount_; ++c) {
        const Component& comp = comps_[c];
        const int across = mcusWide_ * comp.h;
        blockColumns_[c].resize(static_cast<std::size_t>(across));
        for (int bx = 0; bx < across; ++bx)
            blockColumns_[c][bx] =
                static_cast<std::uint32_t>(bx / comp.h * blocksInMcu_ + comp.firstSlot + bx % comp.h);
    }
    if (options.threads < 2 || static_cast<std::size_t>(end_ - scan_) < options.minSplitBytes)
        return DecodeRun(scan_, 0, mcuCount_, nullptr);
    if (restart_ != 0) return DecodeSplitAtRestart(split);
    bool synced = false;
    const bool ok = DecodeSplitBySync(options, synced);
    split = synced ? CoarseSplit::Synced : CoarseSplit::NotSynced;
    return ok;
}

namespace {

// A JFIF colour conversion in the full decoder's fixed point.
struct YccTables {
    std::array<int, 256> crR{}, cbB{}, crG{}, cbG{};
    YccTables() {
        constexpr int kHalf = 1 << 15;
        const auto fix = [](double x) { return static_cast<int>(x * 65536 + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crR[i] = (fix(1.40200) * x + kHalf) >> 16;
            cbB[i] = (fix(1.77200) * x + kHalf) >> 16;
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + kHalf;
        }
    }
};

std::uint8_t Clamp255(int v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

// One component's samples along row y of the picture: one a block column of its own
// (a halved component has one for every two pixels of the picture).
void CoarseJpeg::Decoder::Samples(int c, int y, std::uint8_t* out) const {
    const Component& comp = comps_[c];
    const int cy = y * comp.v / vmax_;
    const std::uint16_t* row =
        dc.Data() + (static_cast<std::size_t>(cy / comp.v) * mcusWide_ * blocksInMcu_ +
                     static_cast<std::size_t>(cy % comp.v) * comp.h);
    const std::uint32_t* at = blockColumns_[c].data();
    const int quant = comp.quant;
    const int count = (Width() * comp.h + hmax_ - 1) / hmax_;
    for (int i = 0; i < count; ++i)
        out[i] = DcSample(row[at[i]], quant);
}

// Rows first..last - 1: each component's samples, then JFIF colour, each chroma sample's
// share worked out once for the pixels it covers. Chroma halved one way repeats its
// samples, as the full decoder's eighth-size decode does; halved both ways, that decode
// also takes the blocks' AC coefficients into its 2x2 chroma pixels, which differ from
// these by a few levels where the colour changes within a block.
void CoarseJpeg::Decoder::MakeRowRange(int first, int last) const {
    static const YccTables ycc;
    const int width = Width();
    std::vector<std::uint8_t> samples(3 * static_cast<std::size_t>(width));
    std::vector<int> shares(3 * static_cast<std::size_t>(width));
    std::uint8_t* lum = samples.data();
    std::uint8_t* cb = lum + width;
    std::uint8_t* cr = cb + width;
    int* toR = shares.data();
    int* toG = toR + width;
    int* toB = toG + width;
    for (int y = first; y < last; ++y) {
        std::uint8_t* out = rgb.Data() + 3 * static_cast<std::size_t>(width) * y;
        Samples(0, y, lum);
        if (compCount_ == 1) {
            for (int x = 0; x < width; ++x)
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = lum[x];
            continue;
        }
        Samples(1, y, cb);
        Samples(2, y, cr);
        const int cbStep = hmax_ / comps_[1].h, crStep = hmax_ / comps_[2].h;
        if (cbStep == crStep) {
            const int count = (width + cbStep - 1) / cbStep;
            for (int i = 0; i < count; ++i) {
                toR[i] = ycc.crR[cr[i]];
                toG[i] = (ycc.cbG[cb[i]] + ycc.crG[cr[i]]) >> 16;
                toB[i] = ycc.cbB[cb[i]];
            }
            const int shift = cbStep == 1 ? 0 : cbStep == 2 ? 1 : cbStep == 4 ? 2 : -1;
            if (shift >= 0) {
                for (int x = 0; x < width; ++x) {
                    const int l = lum[x], i = x >> shift;
                    out[3 * x] = Clamp255(l + toR[i]);
                    out[3 * x + 1] = Clamp255(l + toG[i]);
                    out[3 * x + 2] = Clamp255(l + toB[i]);
                }
                continue;
            }
        }
        for (int x = 0; x < width; ++x) {
            const int l = lum[x], u = cb[x / cbStep], v = cr[x / crStep];
            out[3 * x] = Clamp255(l + ycc.crR[v]);
            out[3 * x + 1] = Clamp255(l + ((ycc.cbG[u] + ycc.crG[v]) >> 16));
            out[3 * x + 2] = Clamp255(l + ycc.cbB[u]);
        }
    }
}

bool CoarseJpeg::Decoder::MakeRows(int threads) {
    const int height = Height();
    if (!rgb.Reserve(3 * static_cast<std::size_t>(Width()) * height)) return false;
    if (threads < 2 || height < 64) {
        MakeRowRange(0, height);
        return true;
    }
    std::thread t([this, height] { MakeRowRange(height / 2, height); });
    MakeRowRange(0, height / 2);
    t.join();
    return true;
}

CoarseJpeg::CoarseJpeg() = default;
CoarseJpeg::~CoarseJpeg() = default;

bool CoarseJpeg::Decode(const std::uint8_t* data, std::size_t size,
                        const CoarseJpegOptions& options) {
    split_ = CoarseSplit::OneThread;
    ready_ = false;
    nextRow_ = 0;
    // The scratch memory of the last decode serves again.
    auto decoder = std::make_unique<Decoder>();
    if (decoder_) {
        decoder->dc.Swap(decoder_->dc);
        decoder->tail.Swap(decoder_->tail);
        decoder->records.Swap(decoder_->records);
        decoder->rgb.Swap(decoder_->rgb);
    }
    decoder_ = std::move(decoder);
    if (data == nullptr || !decoder_->Parse(data, size)) return false;
    ready_ = decoder_->Decode(options, split_) && decoder_->MakeRows(options.threads);
    return ready_;
}

int CoarseJpeg::Width() const {
    return ready_ ? decoder_->Width() : 0;
}

int CoarseJpeg::Height() const {
    return ready_ ? decoder_->Height() : 0;
}

void CoarseJpeg::Row(int y, std::uint8_t* rgb) const {
    if (!ready_ || y < 0 || y >= decoder_->Height()) return;
    const std::size_t stride = 3 * static_cast<std::size_t>(decoder_->Width());
    std::memcpy(rgb, decoder_->Rgb() + stride * y, stride);
}

bool CoarseJpeg::ReadRow(std::uint8_t* rgb) {
    if (nextRow_ >= Height()) return false;
    Row(nextRow_++, rgb);
    return true;
}

bool CoarseJpeg::FinishRows(bool allRowsRead) {
    const bool all = allRowsRead && nextRow_ == Height();
    Release();
    return all;
}

void CoarseJpeg::Release() {
    decoder_.reset();
    ready_ = false;
    nextRow_ = 0;
}

bool DecodeCoarseJpeg(const std::uint8_t* data, std::size_t size, CoarsePicture& picture,
                      const CoarseJpegOptions& options) {
    CoarseJpeg coarse;
    const bool ok = coarse.Decode(data, size, options);
    if (options.split != nullptr) *options.split = coarse.Split();
    if (!ok) return false;
    picture.width = coarse.Width();
    picture.height = coarse.Height();
    picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        coarse.Row(y, picture.rgb.data() + 3 * static_cast<std::size_t>(y) * picture.width);
    return true;
}

}  // namespace tourview
