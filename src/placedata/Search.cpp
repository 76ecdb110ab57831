// The Search tab's text search: up to four texts in two pairs (alternatives within a pair,
// both pairs required), four matchers (substring or whole word, with or without case),
// and the found-set rebuild.
//
// Each pattern is found by a sixteen-wide filter on its first and last bytes, then
// Horspool's skip over the rest, so a search over the largest table stays within a few
// milliseconds. Both give exactly the answer of trying every position.
#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Datatables.h"
#include "FoundSetBuild.h"

namespace tourview {

namespace {

// Upper-casing changes only a..z.
constexpr unsigned char UpperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c;
}

// Word characters are the ASCII letters and digits; everything else separates words.
constexpr bool IsWordChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// One prepared text: trimmed, upper-cased unless the search is case sensitive.
struct Pattern {
    std::string text;
    std::array<std::uint8_t, 256> shift{};  // by the raw byte under the window's last place
    // The first and last bytes as the block filter compares them: a letter of a
    // case-folding search is compared with bit 5 forced on, so both cases meet it.
    unsigned char firstKey = 0, firstOr = 0, lastKey = 0, lastOr = 0;

    void Prepare(bool foldCase) {
        const std::size_t m = text.size();
        const std::uint8_t whole = static_cast<std::uint8_t>(std::min<std::size_t>(m, 255));
        std::array<std::uint8_t, 256> folded;
        folded.fill(whole);
        for (std::size_t i = 0; i + 1 < m; ++i) {
            folded[static_cast<unsigned char>(text[i])] =
                static_cast<std::uint8_t>(std::min<std::size_t>(m - 1 - i, 255));
        }
        for (int c = 0; c < 256; ++c) {
            const unsigned char key = foldCase ? UpperAscii(static_cast<unsigned char>(c))
                                               : static_cast<unsigned char>(c);
            shift[static_cast<std::size_t>(c)] = folded[key];
        }
        auto keyOf = [foldCase](unsigned char c, unsigned char& key, unsigned char& orBits) {
            const bool letter = foldCase && c >= 'A' && c <= 'Z';
            orBits = letter ? 0x20 : 0;
            key = static_cast<unsigned char>(c | orBits);
        };
        keyOf(static_cast<unsigned char>(text.front()), firstKey, firstOr);
        keyOf(static_cast<unsigned char>(text.back()), lastKey, lastOr);
    }
};

template <bool kFold>
unsigned char Fold(unsigned char c) {
    return kFold ? UpperAscii(c) : c;
}

// Whether t occurs at position i of s (as a whole word when kWholeWord).
template <bool kFold, bool kWholeWord>
bool MatchesAt(const unsigned char* s, std::size_t n, std::size_t i, const Pattern& t) {
    const std::size_t m = t.text.size();
    const auto* p = reinterpret_cast<const unsigned char*>(t.text.data());
    for (std::size_t k = 0; k < m; ++k) {
        if (Fold<kFold>(s[i + k]) != p[k]) return false;
    }
    return !kWholeWord ||
           ((i == 0 || !IsWordChar(s[i - 1])) && (i + m == n || !IsWordChar(s[i + m])));
}

// Whether t occurs in s (as a whole word when kWholeWord); every position is tried.
// Sixteen positions at a time are filtered on their first and last bytes while both
// loads stay inside s; Horspool's skip does the rest.
template <bool kFold, bool kWholeWord>
bool Matches(const unsigned char* s, std::size_t n, const Pattern& t) {
    const std::size_t m = t.text.size();
    if (m > n) return false;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i firstKey = _mm_set1_epi8(static_cast<char>(t.firstKey));
    const __m128i firstOr = _mm_set1_epi8(static_cast<char>(t.firstOr));
    const __m128i lastKey = _mm_set1_epi8(static_cast<char>(t.lastKey));
    const __m128i lastOr = _mm_set1_epi8(static_cast<char>(t.lastOr));
    for (; i + m - 1 + 16 <= n; i += 16) {
        const __m128i a =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), firstOr);
        const __m128i b =
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1)), lastOr);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(a, firstKey), _mm_cmpeq_epi8(b, lastKey))));
        while (mask != 0) {
            if (MatchesAt<kFold, kWholeWord>(
                    s, n, i + static_cast<std::size_t>(__builtin_ctz(mask)), t)) {
                return true;
            }
            mask &= mask - 1;
        }
    }
#endif
    const unsigned char last = reinterpret_cast<const unsigned char*>(t.text.data())[m - 1];
    while (i + m <= n) {
        const unsigned char c = s[i + m - 1];
        if (Fold<kFold>(c) == last && MatchesAt<kFold, kWholeWord>(s, n, i, t)) return true;
        i += t.shift[c];
    }
    return false;
}

struct Pair {
    const Pattern* texts[2] = {};
    int size = 0;
};

// A view's title and caption, the caption measured only when it is needed.
struct ViewTexts {
    const ViewRecord& view;
    const unsigned char* title;
    std::size_t titleLength;
    const unsigned char* caption = nullptr;
    std::size_t captionLength = 0;

    explicit ViewTexts(const ViewRecord& v)
        : view(v),
          title(reinterpret_cast<const unsigned char*>(v.text)),
          titleLength(::strnlen(v.text, kViewTextBytes)) {}
    void MeasureCaption() {
        if (caption != nullptr) return;
        const std::string_view c = view.Caption();
        caption = reinterpret_cast<const unsigned char*>(c.data());
        captionLength = c.size();
    }
};

template <bool kFold, bool kWholeWord>
bool Satisfies(ViewTexts& v, const Pair& pair, bool titlesOnly) {
    for (int i = 0; i < pair.size; ++i) {
        if (Matches<kFold, kWholeWord>(v.title, v.titleLength, *pair.texts[i])) return true;
    }
    if (titlesOnly) return false;
    v.MeasureCaption();
    for (int i = 0; i < pair.size; ++i) {
        if (Matches<kFold, kWholeWord>(v.caption, v.captionLength, *pair.texts[i])) return true;
    }
    return false;
}

struct PreparedSearch {
    Pair leading;
    Pair following;
    bool titlesOnly = false;
    bool images = false;
    bool panoramas = false;
};

template <bool kFold, bool kWholeWord>
int RunPrepared(PlaceTable& t, const PreparedSearch& s, bool onlyLastFoundSet) {
    return detail::RebuildFoundSet(t, onlyLastFoundSet, [&s](const ViewRecord& view) {
        if (!(view.IsPanorama() ? s.panoramas : s.images)) return false;
        ViewTexts texts(view);
        if (!Satisfies<kFold, kWholeWord>(texts, s.leading, s.titlesOnly)) return false;
        return s.following.size == 0 ||
               Satisfies<kFold, kWholeWord>(texts, s.following, s.titlesOnly);
    });
}

}  // namespace

int PlaceTable::RunSearch(const SearchRequest& request) {
    if (request.onlyLastFoundSet && !FoundSetNonEmpty()) return -1;
    if (!request.imageCaptions && !request.panoramaCaptions) return -1;

    Pattern patterns[4];
    Pair pairs[2];
    int longest = -1;
    for (int i = 0; i < 4; ++i) {
        const std::string& raw = request.texts[i];
        const std::size_t first = raw.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        const std::size_t last = raw.find_last_not_of(' ');
        std::string& text = patterns[i].text;
        text = raw.substr(first, last - first + 1);
        if (!request.caseSensitive) {
            for (char& c : text)
                c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
        }
        patterns[i].Prepare(!request.caseSensitive);
        Pair& pair = pairs[i / 2];
        pair.texts[pair.size++] = &patterns[i];
        if (longest == -1 || text.size() > patterns[longest].text.size()) longest = i;
    }
    if (pairs[0].size == 0 && pairs[1].size == 0) return -1;

    // Which pair goes first changes only the work done, never the result.
    const bool secondFirst = pairs[0].size == 0 || (pairs[0].size == 2 && pairs[1].size == 1) ||
                             (pairs[0].size == pairs[1].size && longest >= 2);
    PreparedSearch s;
    s.leading = secondFirst ? pairs[1] : pairs[0];
    s.following = secondFirst ? pairs[0] : pairs[1];
    s.titlesOnly = request.titlesOnly;
    s.images = request.imageCaptions;
    s.panoramas = request.panoramaCaptions;

    const bool only = request.onlyLastFoundSet;
    if (request.caseSensitive) {
        return request.wholeWords ? RunPrepared<false, true>(*this, s, only)
                                  : RunPrepared<false, false>(*this, s, only);
    }
    return request.wholeWords ? RunPrepared<true, true>(*this, s, only)
                              : RunPrepared<true, false>(*this, s, only);
}

}  // namespace tourview
