// The hash buckets of the renderer's three caches, compiled in full once
// here so that every operation of each instance is built, not only the ones
// the caches happen to use.

#include "Renderer/JUCE/JUCERenderer.h"

namespace NX {

template class RCPtrArray<LJUCERenderer::BitmapCache::BucketEntry, 1u, 0u>;
template class RCPtrArray<LJUCERenderer::PathCache::BucketEntry, 1u, 0u>;
template class RCPtrArray<LJUCERenderer::FontCache::BucketEntry, 1u, 0u>;

} // namespace NX
