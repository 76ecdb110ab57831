// The places the user left, newest last: a ring of 512, so a long walk keeps only the
// last 512 places. There is no Forward.
#pragma once

#include <array>
#include <cstdint>

namespace tourview {

class BackHistory {
  public:
    static constexpr int kSize = 512;

    // True when the history was empty before (the Back button becomes enabled).
    bool PushBack(int place) {
        const bool wasEmpty = count_ == 0;
        if (count_ < kSize) ++count_;
        entries_[static_cast<std::size_t>(write_)] = static_cast<std::int16_t>(place);
        write_ = (write_ + 1) % kSize;
        return wasEmpty;
    }
    // -1 when empty.
    int PopBack() {
        if (count_ == 0) return -1;
        --count_;
        write_ = (write_ + kSize - 1) % kSize;
        return entries_[static_cast<std::size_t>(write_)];
    }
    void ClearBack() {
        write_ = 0;
        count_ = 0;
    }
    int Count() const { return count_; }

  private:
    std::array<std::int16_t, kSize> entries_{};
    int count_ = 0;
    int write_ = 0;
};

}  // namespace tourview
