// What the engine asks of a display: one offscreen surface per render size, locked by
// handing out row addresses, and presented stretched into the viewer's window. The viewer
// plugs in the on-screen display; tests and tools use MemoryDisplay, which keeps the
// surfaces in plain memory and presents nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tourview {

// The viewer window as the engine sees it: an opaque handle the display understands.
using PanoWindow = void*;

class PanoDisplay {
  public:
    virtual ~PanoDisplay() = default;

    // The window's client size.
    virtual void ClientSize(PanoWindow window, int& width, int& height) = 0;
    // Surface 0 the client size, 1 and 2 the given sizes; in test mode one surface of w1 x h1.
    virtual bool CreateSurfaces(PanoWindow window, bool test, int w1, int h1, int w2, int h2) = 0;
    virtual void UpdateScreenRects() = 0;
    // 1 ready, 2 busy, 0 anything else.
    virtual int SurfaceReady(int size) = 0;
    // Fills one address per surface row into `rows` (which must hold SurfaceHeight(size));
    // returns the first row's address, nullptr on failure.
    virtual std::uint8_t* LockSurface(int size, std::uint8_t** rows) = 0;
    virtual bool UnlockSurface(int size) = 0;
    virtual bool Present(int size) = 0;
    virtual int SurfaceWidth(int size) const = 0;
    virtual int SurfaceHeight(int size) const = 0;
    // Bytes per pixel of the surfaces: 2 (5-6-5), 3 (blue, green, red) or 4 (blue, green,
    // red, 0).
    virtual int SurfaceBytes() const = 0;
    // Returns at the start of the next vertical blank; 0 on success, negative otherwise.
    virtual int WaitVerticalBlank() { return 0; }

    // True: surfaces in system memory; false leaves them to the display's faster memory
    // where it has one. Takes effect at the next CreateSurfaces.
    bool SystemMemory = true;
};

// Surfaces in memory, for tests and tools. Its window is the client size it was given.
class MemoryDisplay : public PanoDisplay {
  public:
    MemoryDisplay(int depth, int clientWidth, int clientHeight);

    void SetClient(int width, int height) {
        clientWidth_ = width;
        clientHeight_ = height;
    }
    void SetDepth(int depth);

    void ClientSize(PanoWindow window, int& width, int& height) override;
    bool CreateSurfaces(PanoWindow window, bool test, int w1, int h1, int w2, int h2) override;
    void UpdateScreenRects() override {}
    int SurfaceReady(int size) override;
    std::uint8_t* LockSurface(int size, std::uint8_t** rows) override;
    bool UnlockSurface(int size) override;
    bool Present(int size) override;
    int SurfaceWidth(int size) const override;
    int SurfaceHeight(int size) const override;
    int SurfaceBytes() const override { return bytes_; }

    // Row i of a surface, for reading what was drawn.
    const std::uint8_t* SurfaceRow(int size, int i) const;
    int SurfacePitch(int size) const;
    int Presents(int size) const { return presents_[Index(size)]; }
    int SurfaceCount() const { return count_; }

  private:
    static int Index(int size) { return size < 0 || size > 2 ? 0 : size; }
    struct Surface {
        int width = 0;
        int height = 0;
        int pitch = 0;
        bool locked = false;
        std::vector<std::uint8_t> pixels;
    };
    Surface surfaces_[3];
    int presents_[3] = {0, 0, 0};
    int count_ = 0;
    int bytes_ = 4;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
};

}  // namespace tourview
