// One hardware pad of a deck as a state node: what the pad's LEDs, label and
// presses stand for is a set of redirect properties ("Action",
// "ShiftAction", "State", "Flash", "Label", "Color", "Icon",
// "BackgroundActive", "Rejected") that a mode's binding table points at the
// deck's own properties, and "RealPadIndex", the pad's index in that mode.
//
// Threads: main thread (the pad control's mode changes).
// Owner: the deck's pad control (kiv::refptr).
#pragma once

#include "Rovuve/Models/PadModels.h"
#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMap/StateNode.h"

#include <array>
#include <string>

class DeckPad : public RefcountedStateNode
{
public:
    static constexpr int kMaxRealPadIndex = 16;

    // The node "<parent>/<name>" for the pad at padIndex (0-based) of its
    // deck's pad list.
    DeckPad(StateNode* parent, const std::string& name, kiv::refptr<StateMap> map, int padIndex);
    ~DeckPad() override;

    // Points the redirects at row of table for the deck deckIndex (0-based);
    // without a table, or for a row the table has no pad for, every redirect
    // is cleared and "RealPadIndex" shows 0.
    void bindToTable(const PadBindingTable* table, int row, int deckIndex);

    int padIndex() const { return m_padIndex; }
    kiv::refptr<RedirectProperty> redirect(const char* name) const;

    static constexpr std::array<const char*, 9> kRedirectNames = {
        "Action", "ShiftAction", "State", "Flash", "Label", "Color", "Icon", "BackgroundActive", "Rejected"};

private:
    int m_padIndex;
    std::array<kiv::refptr<RedirectProperty>, 9> m_redirects;
    kiv::refptr<Property> m_realPadIndex;
};
