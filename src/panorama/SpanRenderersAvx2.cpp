#include "SpanVector.h"

namespace tourview {

SpanRenderer FindAvx2Renderer(int /*bytes*/, SpanFilter /*filter*/) {
    return nullptr;
}

}  // namespace tourview
