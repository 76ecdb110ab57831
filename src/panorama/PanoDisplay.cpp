/*
 * Backs the display interface with byte vectors, so that what was drawn can be read back. A caller
 * sets depth and client size, creates the surfaces, then locks one, writes through its row
 * addresses, unlocks and presents it. Creating surfaces again replaces their pixels and drops
 * their locks, so earlier row addresses must not be used, while the present counts run on.
 */
#include "PanoDisplay.h"

namespace tourview {

MemoryDisplay::MemoryDisplay(int depth, int clientWidth, int clientHeight)
    : clientWidth_(clientWidth), clientHeight_(clientHeight) {
    SetDepth(depth);
}

void MemoryDisplay::SetDepth(int depth) {
    // Surfaces already made keep their old pitch, so a change of depth needs a new CreateSurfaces.
    bytes_ = depth == 16 ? 2 : depth == 24 ? 3 : 4;
}

void MemoryDisplay::ClientSize(PanoWindow /*window*/, int& width, int& height) {
    width = clientWidth_;
    height = clientHeight_;
}

bool MemoryDisplay::CreateSurfaces(PanoWindow /*window*/, bool test, int w1, int h1, int w2,
                                   int h2) {
    const int sizes[3][2] = {
        {test ? w1 : clientWidth_, test ? h1 : clientHeight_}, {w1, h1}, {w2, h2}};
    count_ = test ? 1 : 3;
    for (int s = 0; s < 3; ++s) {
        Surface& surface = surfaces_[s];
        surface = Surface{};
        if (s >= count_) continue;
        // A negative size becomes an empty surface, which LockSurface refuses.
        const int w = sizes[s][0] > 0 ? sizes[s][0] : 0;
        const int h = sizes[s][1] > 0 ? sizes[s][1] : 0;
        surface.width = w;
        surface.height = h;
        // Five pixels of 3 bytes take 15 bytes, rounded up to a pitch of 16.
        surface.pitch = (w * bytes_ + 3) & ~3;  // rows on 4-byte boundaries, as bitmaps are
        surface.pixels.assign(static_cast<std::size_t>(surface.pitch) * h, 0);
    }
    return true;
}

int MemoryDisplay::SurfaceReady(int size) {
    return size >= 0 && size < count_ ? 1 : 0;
}

std::uint8_t* MemoryDisplay::LockSurface(int size, std::uint8_t** rows) {
    if (size < 0 || size >= count_ || rows == nullptr) return nullptr;
    Surface& surface = surfaces_[size];
    // The test for an empty surface also ensures rows[0] has been filled before it is returned.
    if (surface.locked || surface.height == 0 || surface.width == 0) return nullptr;
    surface.locked = true;
    for (int i = 0; i < surface.height; ++i) {
        rows[i] = surface.pixels.data() + static_cast<std::size_t>(i) * surface.pitch;
    }
    return rows[0];
}

bool MemoryDisplay::UnlockSurface(int size) {
    if (size < 0 || size >= count_ || !surfaces_[size].locked) return false;
    surfaces_[size].locked = false;
    return true;
}

bool MemoryDisplay::Present(int size) {
    if (size < 0 || size >= count_) return false;
    ++presents_[size];
    return true;
}

int MemoryDisplay::SurfaceWidth(int size) const {
    // Index turns a size outside 0 to 2 into 0, so such a call reads surface 0 instead of running
    // past the array.
    return surfaces_[Index(size)].width;
}
int MemoryDisplay::SurfaceHeight(int size) const {
    return surfaces_[Index(size)].height;
}
int MemoryDisplay::SurfacePitch(int size) const {
    return surfaces_[Index(size)].pitch;
}

const std::uint8_t* MemoryDisplay::SurfaceRow(int size, int i) const {
    const Surface& surface = surfaces_[Index(size)];
    if (i < 0 || i >= surface.height) return nullptr;
    return surface.pixels.data() + static_cast<std::size_t>(i) * surface.pitch;
}

}  // namespace tourview
