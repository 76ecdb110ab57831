#include "SpanVector.h"

namespace tourview {

SpanRenderer FindSse2Renderer(int /*bytes*/, SpanFilter /*filter*/) {
    return nullptr;
}

}  // namespace tourview
