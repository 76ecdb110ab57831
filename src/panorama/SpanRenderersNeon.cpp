#include "SpanVector.h"

namespace tourview {

SpanRenderer FindNeonRenderer(int /*bytes*/, SpanFilter /*filter*/) {
    return nullptr;
}

}  // namespace tourview
