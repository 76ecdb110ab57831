// The Search tab's text search: up to four texts in two pairs (alternatives within a pair,
// both pairs required), four matchers (substring or whole word, with or without case),
// and the found-set rebuild.
//
// Each pattern is found with Horspool's skip over the view's bytes, case folded through
// the skip table itself, so a search over the largest table stays a few milliseconds.
#include <array>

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
    }
};

template <bool kFold>
unsigned char Fold(unsigned char c) {
    return kFold ? UpperAscii(c) : c;
}

// Whether t occurs in s (as a whole word when kWholeWord); every position is tried.
template <bool kFold, bool kWholeWord>
bool Matches(const unsigned char* s, std::size_t n, const Pattern& t) {
    const std::size_t m = t.text.size();
    if (m > n) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(t.text.data());
    const unsigned char last = p[m - 1];
    for (std::size_t i = 0; i + m <= n;) {
        const unsigned char c = s[i + m - 1];
        if (Fold<kFold>(c) == last) {
            std::size_t k = 0;
            while (k + 1 < m && Fold<kFold>(s[i + k]) == p[k])
                ++k;
            if (k + 1 >= m && (!kWholeWord || ((i == 0 || !IsWordChar(s[i - 1])) &&
                                               (i + m == n || !IsWordChar(s[i + m]))))) {
                return true;
            }
        }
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
