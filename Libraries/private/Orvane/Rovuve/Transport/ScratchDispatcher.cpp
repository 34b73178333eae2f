#include "Rovuve/Transport/ScratchDispatcher.h"

ScratchDispatcher::ScratchDispatcher(StateNode* deckNode, kiv::refptr<StateMap> map)
    : RefcountedStateNode(deckNode, "", std::move(map))
    , ScratchControl(kiv::refptr<ScratchReceiver>())
{
}

ScratchDispatcher::~ScratchDispatcher()
{
    // Detaching resets the driving control, and without a deck none can
    // take it again: the active pointer never outlives the controls.
    attach({});
    m_platter.reset();
    m_controls.clear();
}

void ScratchDispatcher::addControl(kiv::refptr<ScratchControlBase> control, bool isPlatter)
{
    if (!control)
        return;
    if (m_sampleRate > 0.0)
        control->setSampleRate(float(m_sampleRate));
    if (isPlatter)
        m_platter = control;
    m_controls.push_back(std::move(control));
}

void ScratchDispatcher::attach(kiv::refptr<ScratchReceiver> deck)
{
    if (deck == m_deck)
        return;
    // The control that drives the deck gives the old one back first.
    if (ScratchControlBase* active = activeControl())
        active->reset();
    if (m_deck)
        m_deck->setScratchControlAudioInterface(nullptr);
    m_deck = deck;
    setReceiver(deck);
    if (m_deck)
        m_deck->setScratchControlAudioInterface(this);
}

void ScratchDispatcher::update()
{
    const double factor = speedFactor();
    if (factor != m_passedSpeedFactor)
        setSpeedFactor(factor);
    for (const kiv::refptr<ScratchControlBase>& control : m_controls)
        control->update();
}

void ScratchDispatcher::setSampleRate(double rate)
{
    if (!(rate > 0.0) || rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    for (const kiv::refptr<ScratchControlBase>& control : m_controls)
        control->setSampleRate(float(rate));
}

void ScratchDispatcher::setSpeedFactor(const double& factor)
{
    m_speedFactor.store(factor, std::memory_order_relaxed);
    m_passedSpeedFactor = factor;
    for (const kiv::refptr<ScratchControlBase>& control : m_controls)
        control->setSpeedFactor(m_passedSpeedFactor);
}

void ScratchDispatcher::onPlayStateChanged(const int& value)
{
    for (const kiv::refptr<ScratchControlBase>& control : m_controls)
        control->onPlayStateChanged(value);
}

void ScratchDispatcher::resetPlatter()
{
    if (m_platter)
        m_platter->reset();
}

// AUDIO THREAD
void ScratchDispatcher::process(unsigned frames, double speedFactor)
{
    // The controls read the factor themselves; the idle pass tells them of a
    // change, since some of them publish it.
    if (speedFactor > 0.0)
        m_speedFactor.store(speedFactor, std::memory_order_relaxed);
    ScratchControlBase* platter = m_platter.get();
    if (platter)
        platter->process(frames);
    // The list keeps every control alive, so the holder needs no reference
    // of its own here.
    ScratchControlBase* holder = activeControl();
    if (holder && holder != platter)
        holder->process(frames);
}
