// The base of a deck's players under "/Rovuve/Deck%1" (track, sampler,
// drum): a state node whose every property carries the player's filter, so
// that an inactive player that blocks when inactive rejects all changes.
//
// Threads: main thread. Owner: the deck control (kiv::refptr).
#pragma once

#include "Rovuve/StateMap/SimpleFilters.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <cstdint>
#include <string>

class Deck : public RefcountedStateNode
{
public:
    Deck(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map)
        : RefcountedStateNode(parent, name, std::move(map)), m_filter(kiv::makeRef<SimpleFilter>(true))
    {}
    ~Deck() override { m_filter.reset(); }

    using RefcountedStateNode::createProperty;
    kiv::refptr<Property> createProperty(const std::string& name, const State& defaultState, int flags) override
    {
        kiv::refptr<Property> property = RefcountedStateNode::createProperty(name, defaultState, flags);
        if (property)
            property->addFilter(m_filter.get());
        return property;
    }

    // Only the active player of a deck takes requests; a player that blocks
    // when inactive first returns its listed properties to their defaults.
    virtual void setActive(bool active)
    {
        m_active = active;
        const bool accept = active || !m_blockWhenInactive;
        if (!accept && m_filter->accept())
            resetListedValues(false);
        m_filter->setAccept(accept);
    }
    // Whether the deck's speed range may change while it plays.
    virtual bool allowsRangeChange() { return true; }
    virtual bool isPlaying() { return false; }
    virtual void setTempo(double) {}
    virtual bool isHeld() { return false; }
    virtual std::array<uint32_t, 8> beatInfo() { return {}; }

    bool isActive() const { return m_active; }
    void setBlockWhenInactive(bool block) { m_blockWhenInactive = block; }
    SimpleFilter* propertyFilter() const { return m_filter.get(); }

private:
    kiv::refptr<SimpleFilter> m_filter;
    bool m_blockWhenInactive = false;
    bool m_active = false;
};
