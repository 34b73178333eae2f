#include "Rovuve/Core/SimplePlayer.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>
#include <cmath>

namespace {

// The fade of a start or stop: the sample rate divided by this, capped at
// the block, which makes it the whole block for any real block size.
constexpr double kFadeDivisor = 0.01;

int32_t fadeFrames(double rate, int32_t frames)
{
    return int32_t(std::min<double>(frames, rate / kFadeDivisor));
}

} // namespace

// --- PlayerTrackSource -------------------------------------------------

PlayerTrackSource::PlayerTrackSource() : m_source(std::make_unique<PlayerSource>()) {}

void PlayerTrackSource::setSource(std::unique_ptr<kivAudioFormatReader> reader)
{
    m_source->setSource(std::move(reader));
    m_pending.store(true, std::memory_order_release);
}

// AUDIO THREAD
bool PlayerTrackSource::commit()
{
    if (!m_pending.load(std::memory_order_acquire))
        return false;
    m_source->commitPendingTrack();
    endReported = false;
    m_position.store(0.0, std::memory_order_relaxed);
    m_length.store(m_source->length(), std::memory_order_relaxed);
    m_increment.store(m_source->sampleRate() / outputRate(), std::memory_order_relaxed);
    m_frame[0] = m_frame[1] = 0.0f;
    if (m_length.load(std::memory_order_relaxed) > 0)
        m_source->prefetchSlot(0, 0);
    m_pending.store(false, std::memory_order_release);
    return true;
}

void PlayerTrackSource::setOutputRate(double rate)
{
    if (!(rate > 0.0))
        return;
    m_outputRate.store(rate, std::memory_order_relaxed);
    m_increment.store(m_source->sampleRate() / rate, std::memory_order_relaxed);
}

// AUDIO THREAD
bool PlayerTrackSource::isReady()
{
    return hasTrack() && m_source->isReady(int(position()), 0);
}

// AUDIO THREAD
void PlayerTrackSource::render(float** out, int32_t channels, int32_t frames, float gain, float gainStep)
{
    double position = m_position.load(std::memory_order_relaxed);
    const double increment = m_increment.load(std::memory_order_relaxed);
    const bool track = hasTrack();
    for (int32_t i = 0; i < frames; ++i) {
        if (track)
            m_source->readInterpolated(2, m_frame, position);
        const float g = std::clamp(gain, 0.0f, 1.0f);
        out[0][i] += g * m_frame[0];
        if (channels > 1)
            out[1][i] += g * m_frame[1];
        gain += gainStep;
        position += increment;
    }
    m_position.store(position, std::memory_order_relaxed);
    // The streamer keeps the chunks around the play head decoded.
    if (track && position < double(length()))
        m_source->prefetchSlot(int(position), 0);
}

// --- SimplePlayer ------------------------------------------------------

SimplePlayer::SimplePlayer(std::shared_ptr<EventManager> events) : m_events(std::move(events))
{
    m_sources[0] = std::make_unique<PlayerTrackSource>();
    m_sources[0]->setSource(nullptr);
    m_events->addHandler(this, &SimplePlayer::onDeactivate);
    m_events->addDeferredHandler(this, &SimplePlayer::onLoad);
    m_events->addDeferredHandler(this, &SimplePlayer::onUnLoad);
    m_events->addHandler(this, &SimplePlayer::onPlayPause);
}

SimplePlayer::~SimplePlayer()
{
    m_events->removeHandler(this, &SimplePlayer::onDeactivate);
    m_events->removeDeferredHandler(this, &SimplePlayer::onLoad);
    m_events->removeDeferredHandler(this, &SimplePlayer::onUnLoad);
    m_events->removeHandler(this, &SimplePlayer::onPlayPause);
}

bool SimplePlayer::setStreamInfo(vxStreamInfo* info)
{
    if (info) {
        for (const auto& source : m_sources) {
            if (source)
                source->setOutputRate(double(info->getSampleRate()));
        }
    }
    return kiv::Dsp::setStreamInfo(info);
}

// AUDIO THREAD
void SimplePlayer::commitTracks()
{
    m_sources[0]->commit();
}

// AUDIO THREAD
void SimplePlayer::process(int32_t, float**, int32_t channelCount, float** output, int32_t frames, int32_t*, void*)
{
    m_events->tryProcessEvents();
    commitTracks();
    if (!output || channelCount <= 0 || frames <= 0)
        return;
    renderMode(output, channelCount, frames);
}

// AUDIO THREAD
void SimplePlayer::renderMode(float** out, int32_t channels, int32_t frames)
{
    PlayerTrackSource& t = track();
    switch (m_mode) {
    case Mode::Silent:
        break;
    case Mode::Playing:
        t.render(out, channels, frames);
        break;
    case Mode::FadingIn:
        // Nothing is heard (and the position holds) until the chunk at the
        // play head is decoded, so a start never begins with a hole.
        if (!t.isReady())
            break;
        t.render(out, channels, frames, 0.0f, 1.0f / float(fadeFrames(t.outputRate(), frames)));
        m_mode = Mode::Playing;
        break;
    case Mode::FadingOut:
        t.render(out, channels, frames, 1.0f, -1.0f / float(fadeFrames(t.outputRate(), frames)));
        m_mode = Mode::Silent;
        break;
    case Mode::Crossfading:
        renderCrossfade(out, channels, frames);
        break;
    }
}

template <class EndEvent>
bool SimplePlayer::checkEnd()
{
    PlayerTrackSource& t = track();
    if (!playing() || t.pending() || t.endReported || t.position() < double(t.length()))
        return false;
    t.endReported = true;
    EndEvent ended;
    m_events->dispatchDeferred(ended);
    return true;
}

void SimplePlayer::update()
{
    m_events->processEvents();
    checkEnd<PlayerEvents::TrackEnded>();
}

// AUDIO THREAD
void SimplePlayer::onPlayPause(const PlayerEvents::PlayPause& event)
{
    const bool wasPlaying = m_playing.load(std::memory_order_relaxed);
    m_mode = wasPlaying ? Mode::FadingOut : Mode::FadingIn;
    m_playing.store(!wasPlaying, std::memory_order_relaxed);
    // The event lives on the heap, never const: the owner reads the state
    // back from it.
    const_cast<PlayerEvents::PlayPause&>(event).value = !wasPlaying;
}

// AUDIO THREAD
void SimplePlayer::onDeactivate(const PlayerEvents::Deactivate& event)
{
    if (m_mode != Mode::Silent)
        m_mode = Mode::FadingOut;
    m_playing.store(false, std::memory_order_relaxed);
    const_cast<PlayerEvents::Deactivate&>(event).value = false;
}

uint32_t SimplePlayer::deposit(std::unique_ptr<kivAudioFormatReader> reader)
{
    const uint32_t ticket = m_nextTicket++;
    m_readers[ticket] = std::move(reader);
    return ticket;
}

std::unique_ptr<kivAudioFormatReader> SimplePlayer::withdraw(uint32_t ticket)
{
    auto it = m_readers.find(ticket);
    if (it == m_readers.end())
        return nullptr;
    auto reader = std::move(it->second);
    m_readers.erase(it);
    return reader;
}

void SimplePlayer::load(std::unique_ptr<kivAudioFormatReader> reader)
{
    auto* event = new PlayerEvents::Load;
    event->value = deposit(std::move(reader));
    m_events->pushEvent(event);
}

void SimplePlayer::unload()
{
    m_events->pushEvent(new PlayerEvents::UnLoad);
}

void SimplePlayer::playPause()
{
    m_events->pushEvent(new PlayerEvents::PlayPause);
}

void SimplePlayer::deactivate()
{
    m_events->pushEvent(new PlayerEvents::Deactivate);
}

void SimplePlayer::onLoad(const PlayerEvents::Load& event)
{
    track().setSource(withdraw(event.value));
}

void SimplePlayer::onUnLoad(const PlayerEvents::UnLoad&)
{
    track().setSource(nullptr);
}

// --- ZonePlayer --------------------------------------------------------

ZonePlayer::ZonePlayer(std::shared_ptr<EventManager> events) : SimplePlayer(std::move(events))
{
    m_sources[1] = std::make_unique<PlayerTrackSource>();
    m_sources[1]->setSource(nullptr);
    m_events->addHandler(this, &ZonePlayer::onTriggerCrossfade);
    m_events->addDeferredHandler(this, &ZonePlayer::onLoadIdleTrack);
}

ZonePlayer::~ZonePlayer()
{
    m_events->removeHandler(this, &ZonePlayer::onTriggerCrossfade);
    m_events->removeDeferredHandler(this, &ZonePlayer::onLoadIdleTrack);
}

bool ZonePlayer::setStreamInfo(vxStreamInfo* info)
{
    return SimplePlayer::setStreamInfo(info);
}

// AUDIO THREAD
void ZonePlayer::commitTracks()
{
    m_sources[0]->commit();
    m_sources[1]->commit();
}

// AUDIO THREAD
void ZonePlayer::onTriggerCrossfade(const ZonePlayerEvents::TriggerCrossfade& event)
{
    m_gainIn = 0.0f;
    m_gainOut = 1.0f;
    m_current.store(1 - m_current.load(std::memory_order_relaxed), std::memory_order_release);
    m_blockCount = 0;
    m_fadeRequested = false;
    m_activeCrossfadeFrames = crossfadeFrames.load(std::memory_order_relaxed);
    m_mode = Mode::Crossfading;
    m_crossfading.store(true, std::memory_order_relaxed);
    const_cast<ZonePlayerEvents::TriggerCrossfade&>(event).value = playing();
}

void ZonePlayer::loadIdle(std::unique_ptr<kivAudioFormatReader> reader)
{
    auto* event = new ZonePlayerEvents::LoadIdleTrack;
    event->value = deposit(std::move(reader));
    m_events->pushEvent(event);
}

void ZonePlayer::triggerCrossfade()
{
    m_events->pushEvent(new ZonePlayerEvents::TriggerCrossfade);
}

void ZonePlayer::onLoadIdleTrack(const ZonePlayerEvents::LoadIdleTrack& event)
{
    other().setSource(withdraw(event.value));
}

// AUDIO THREAD
void ZonePlayer::renderCrossfade(float** out, int32_t channels, int32_t frames)
{
    PlayerTrackSource& incoming = track();
    PlayerTrackSource& outgoing = other();
    // Too short a crossfade to spread over a block is a cut.
    if (m_activeCrossfadeFrames < uint32_t(frames)) {
        m_mode = Mode::Playing;
        m_crossfading.store(false, std::memory_order_relaxed);
        incoming.render(out, channels, frames);
        return;
    }
    // Until the incoming track is decoded at its start the outgoing one
    // plays on at the gain it has reached, and the crossfade waits.
    if (!incoming.isReady()) {
        outgoing.render(out, channels, frames, m_gainOut, 0.0f);
        return;
    }
    const float step = float(frames) / float(m_activeCrossfadeFrames);
    m_gainIn += step;
    m_gainOut -= step;
    const float perFrame = step / float(frames);
    incoming.render(out, channels, frames, m_gainIn, perFrame);
    outgoing.render(out, channels, frames, m_gainOut, -perFrame);
    if (++m_blockCount >= m_activeCrossfadeFrames / uint32_t(frames)) {
        m_mode = Mode::Playing;
        m_blockCount = 0;
        m_crossfading.store(false, std::memory_order_relaxed);
    }
}

void ZonePlayer::update()
{
    m_events->processEvents();
    if (checkEnd<ZonePlayerEvents::TrackEnded>() || m_fadeRequested || !playing())
        return;
    PlayerTrackSource& t = track();
    const uint32_t fade = crossfadeFrames.load(std::memory_order_relaxed);
    if (t.pending() || double(t.length()) <= kMinFadeTrackSeconds * t.outputRate())
        return;
    if (t.position() > double(t.length() - int64_t(fade))) {
        ZonePlayerEvents::LoadTrackToFade fadeNow;
        m_events->dispatchDeferred(fadeNow);
        m_fadeRequested = true;
    }
}
