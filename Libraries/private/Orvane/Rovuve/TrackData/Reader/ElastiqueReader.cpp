#include "Rovuve/TrackData/Reader/ElastiqueReader.h"

#include "Rovuve/Loading/Streaming/SampleProviders.h"
#include "Rovuve/TrackData/Reader/RenderFaultLog.h"

namespace {
std::atomic<TimeStretchKit::Backing> gDefaultBacking{TimeStretchKit::Backing::RubberBandR2};
}

TimeStretchKit::Backing ElastiqueReader::defaultBacking()
{
    return gDefaultBacking.load(std::memory_order_relaxed);
}

void ElastiqueReader::setDefaultBacking(TimeStretchKit::Backing backing)
{
    gDefaultBacking.store(backing, std::memory_order_relaxed);
}

ElastiqueReader::ElastiqueReader(ElastiqueSampleProvider* provider, int channels, TimeStretchKit::Backing backing)
    : m_backing(backing), m_channels(channels), m_provider(provider)
{
}

ElastiqueReader::~ElastiqueReader()
{
    delete m_prepared.exchange(nullptr);
    delete m_retired.exchange(nullptr);
}

void ElastiqueReader::setSampleRate(double rate) {}
bool ElastiqueReader::prepareSampleRate(double rate) { return false; }
void ElastiqueReader::collectRetired() {}
void ElastiqueReader::reset(double t) {}
void ElastiqueReader::applyRatio() {}
void ElastiqueReader::step() {}
void ElastiqueReader::sampleAt(float* out, int channel, double position) const { *out = 0.0f; }
void ElastiqueReader::fetchDirect(int count, int start) {}
void ElastiqueReader::fetchResampled(int count, int start) {}
void ElastiqueReader::updateFactors(bool force) {}
int ElastiqueReader::blockCapacityFor(int maxFrames, double rate) { return 0; }
std::unique_ptr<ElastiqueReader::Instance> ElastiqueReader::buildInstance(double rate, int& error) const { return nullptr; }
void ElastiqueReader::adopt(std::unique_ptr<Instance> instance) {}
void ElastiqueReader::selectFetch(double rate) {}
void ElastiqueReader::fail(const char* message, long code) {}
