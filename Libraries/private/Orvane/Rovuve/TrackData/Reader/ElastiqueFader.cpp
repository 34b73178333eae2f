#include "Rovuve/TrackData/Reader/ElastiqueFader.h"

#include "Rovuve/Loading/Streaming/SampleProviders.h"

void HistoryRing::push(float v) {}
float HistoryRing::pop() { return 0.0f; }

ElastiqueFader::ElastiqueFader(ElastiqueSampleProvider* provider, TimeStretchKit::Backing backing)
    : m_provider(provider), m_stage(std::make_unique<StretchStage>()), m_channels(provider->numChannels())
{
    m_stage->reader = std::make_unique<ElastiqueReader>(provider, m_channels, backing);
}

ElastiqueFader::~ElastiqueFader() = default;

void ElastiqueFader::render(int channels, float* out, double position) { silent(channels, out, position); }
void ElastiqueFader::renderStretchedFrame(int channels, float* out, double position) {}
void ElastiqueFader::fillHistoryDirect() {}
void ElastiqueFader::fillHistoryStretched() {}
void ElastiqueFader::updateForSampleRate(double rate) {}
bool ElastiqueFader::prepareSampleRate(double rate) { return false; }
void ElastiqueFader::collectRetired() {}
void ElastiqueFader::setPitchFactor(double pitch) {}
void ElastiqueFader::setDirection(int reverse, double pivot) {}
bool ElastiqueFader::faulted() const { return false; }
void ElastiqueFader::recover() {}
void ElastiqueFader::setFaultLog(RenderFaultLog* log) {}
ElastiqueFader::Mode ElastiqueFader::mode() const { return Mode::Direct; }
void ElastiqueFader::direct(int channels, float* out, double position) {}
void ElastiqueFader::stretched(int channels, float* out, double position) {}
void ElastiqueFader::directToStretched(int channels, float* out, double position) {}
void ElastiqueFader::stretchedToDirect(int channels, float* out, double position) {}
void ElastiqueFader::stretchedToDirectContinuing(int channels, float* out, double position) {}
void ElastiqueFader::historyToDirect(int channels, float* out, double position) {}
void ElastiqueFader::historyToStretched(int channels, float* out, double position) {}
void ElastiqueFader::silent(int channels, float* out, double position)
{
    for (int c = 0; c < channels; ++c)
        out[c] = 0.0f;
}
void ElastiqueFader::enter(State state, int channels, float* out, double position) {}
void ElastiqueFader::applySpeed() {}
void ElastiqueFader::directRead(int channels, float* out, double position) {}
void ElastiqueFader::mix(int channels, float* out, const float* from, const float* to) const {}
bool ElastiqueFader::historyEmpty() const { return true; }
