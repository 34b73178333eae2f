// The order in which the deck's streaming thread decodes the chunks it took
// over in one pass: by start frame, ascending, so that the chunks nearest the
// start of a requested stretch are ready first. Chunks with equal start
// frames follow in no defined order.
//
// Threads: the deck's audio streaming thread. Sorts in place; allocates
// nothing.
#pragma once

#include <algorithm>
#include <cstdint>

namespace chunkorder {

// startFrame(chunk) -> int32_t: the chunk's first frame in the track.
template <class Iterator, class StartFrame>
void sortForDecoding(Iterator first, Iterator last, StartFrame startFrame)
{
    std::sort(first, last, [&startFrame](const auto& a, const auto& b) {
        const int32_t fa = startFrame(a);
        const int32_t fb = startFrame(b);
        return fa < fb;
    });
}

} // namespace chunkorder
