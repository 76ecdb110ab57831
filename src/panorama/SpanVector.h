// The vector renderers, one file per instruction set. Each returns nullptr for a pixel
// size and filter it has no form of (the scalar one then serves) and on a build that
// cannot run it.
#pragma once

#include "SpanRenderers.h"

namespace tourview {

SpanRenderer FindSse2Renderer(int bytes, SpanFilter filter);
SpanRenderer FindAvx2Renderer(int bytes, SpanFilter filter);
SpanRenderer FindNeonRenderer(int bytes, SpanFilter filter);

}  // namespace tourview
