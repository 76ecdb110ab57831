// The coarse first view of a large sphere straight from its JPEG: each 8x8 block's DC
// coefficient alone makes one pixel, so nothing is transformed and the AC coefficients are
// only stepped over. The entropy data is decoded on two threads: split at a restart marker
// where the file has them, otherwise at a byte near the middle, where the second thread's
// decode falls into step with the true block boundaries within a few blocks and the first
// thread checks where the two meet.
//
// Baseline 8-bit Huffman files of one or three components only; anything else, and any
// damage, is "not handled" and left to the full decoder's own scaled decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tourview {

// One pixel per 8x8 block of the picture (width and height rounded up), RGB rows.
struct CoarsePicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// How the entropy data was shared between the threads.
enum class CoarseSplit {
    OneThread,  // asked for, or too little data to share
    Restart,    // at a restart marker
    Synced,     // at a byte; the first thread met the second's decode
    NotSynced,  // at a byte; they did not meet and the first thread decoded on alone
};

struct CoarseJpegOptions {
    int threads = 2;  // 1 or 2
    // How far past the second thread's starting byte the first one looks for the block
    // where their decodes meet, in bits of entropy data.
    std::uint32_t syncWindowBits = 1u << 20;
    // Less entropy data than this stays on one thread: a thread costs more than it saves.
    std::size_t minSplitBytes = 256 * 1024;
    CoarseSplit* split = nullptr;  // receives how the data was shared
};

// A JPEG's eighth-size picture from its DC coefficients, its rows made on the decode's
// threads. Its memory serves the next decode again until released.
class CoarseJpeg {
  public:
    CoarseJpeg();
    ~CoarseJpeg();
    CoarseJpeg(const CoarseJpeg&) = delete;
    CoarseJpeg& operator=(const CoarseJpeg&) = delete;

    // Decodes the JPEG in `data`, which need not outlive the call; false when its form is
    // not handled or its data is damaged or cut short.
    bool Decode(const std::uint8_t* data, std::size_t size, const CoarseJpegOptions& options = {});
    // After a decode that succeeded: the picture's size, one pixel per 8x8 block (0 after
    // one that failed).
    int Width() const;
    int Height() const;
    // Row y of the picture as 3 x Width() bytes of RGB.
    void Row(int y, std::uint8_t* rgb) const;
    // The rows in order, as a row source serves them: the next one, false past the last.
    bool ReadRow(std::uint8_t* rgb);
    // The end of serving rows: whether all were asked for and served. Gives back the memory.
    bool FinishRows(bool allRowsRead);
    CoarseSplit Split() const { return split_; }
    // Gives back all its memory.
    void Release();

    class Decoder;

  private:
    std::unique_ptr<Decoder> decoder_;
    CoarseSplit split_ = CoarseSplit::OneThread;
    bool ready_ = false;
    int nextRow_ = 0;
};

// The whole eighth-size picture of the JPEG in `data`, as CoarseJpeg decodes it; false when
// it is not handled (`picture` is then unspecified).
bool DecodeCoarseJpeg(const std::uint8_t* data, std::size_t size, CoarsePicture& picture,
                      const CoarseJpegOptions& options = {});

}  // namespace tourview
