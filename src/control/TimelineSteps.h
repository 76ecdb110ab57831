// The timeline's arithmetic: from a scroll-bar position to a step, from a step to the years
// it selects, and the texts that show them. Each period is four steps of 50 positions.
#pragma once

#include <array>
#include <string>

namespace tourview {

inline constexpr int kPeriodCount = 10;
// Where each period starts; the table's last entry is the "now" year.
inline constexpr std::array<int, kPeriodCount> kPeriodStart = {-4000, -55,  410,  1066, 1154,
                                                               1485,  1603, 1714, 1811, 1902};
inline constexpr int kOpenStart = -1000000;  // no lower limit
inline constexpr int kTimelineMaxPosition = 1800;

struct TimelineSpan {
    int from = 0;
    int to = 0;
};

inline int TimelineStep(int position) {
    return (position + 25) / 50;
}

inline TimelineSpan TimelineSpanOfStep(int b, int nowYear) {
    auto t = [nowYear](int k) { return k >= kPeriodCount ? nowYear : kPeriodStart[k]; };
    const int k = b / 4;
    const int q = b % 4;
    TimelineSpan span;
    span.from = b == 0 ? kOpenStart : t(k) + q * (t(k + 1) - t(k)) / 4;
    span.to = k + 1 >= kPeriodCount ? nowYear : t(k + 1) + q * (t(k + 2) - t(k + 1)) / 4;
    return span;
}

inline std::string DateFromText(int year) {
    if (year == kOpenStart) return "---";
    if (year < 0) return std::to_string(-year) + " BC";
    return std::to_string(year);
}

inline std::string DateToText(int year, int nowYear) {
    if (year == nowYear) return "now";
    if (year < 0) return std::to_string(-year) + " BC";
    return std::to_string(year);
}

}  // namespace tourview
