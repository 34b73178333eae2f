// Counts heap allocations and mutex locks made by watched threads while the
// watch is armed, so that the no-allocation and no-lock rules of the audio
// threads are checked by tests rather than assumed.
//
// Threads: any. A thread marks itself watched; arming, resetting and reading
// the counts may happen on any thread. Linking this library replaces the
// program's global operator new and pthread_mutex_lock: test programs only.
#pragma once

namespace kiv::testing {

struct RealtimeCounts
{
    long allocations = 0;
    long locks = 0;
};

// Marks or unmarks the calling thread as one whose allocations and locks count.
void watchThisThread(bool watched);
// Counting happens only while armed; arming does not reset the counts.
void armRealtimeWatch(bool armed);
void resetRealtimeCounts();
RealtimeCounts realtimeCounts();

} // namespace kiv::testing
