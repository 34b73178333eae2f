#pragma once

// Maps a State type code to the translator class that holds it and gives each
// code's default State. The base works from a table handed in by the derived
// factory (OrvaneTranslatorFactory lists every class), so this folder does
// not need to know the concrete translator classes.
//
// Threads: createTranslator is called by Property on the state map's idle
// thread only; defaultState and resetNonValueFields on any thread. The table
// is fixed at construction and never changes afterwards, so lookups take no
// lock. Ownership: one instance, held by the state map and every property.

#include "Rovuve/StateMap/State.h"

#include "kivUtils/Refcounted.h"

#include <array>
#include <initializer_list>

class Translator;

class TranslatorFactory : public kiv::refcounted
{
public:
    using CreateFunction = kiv::refptr<Translator> (*)(kiv::WeakCounter* owner);
    using DefaultStateFunction = State (*)();

    // One row per value kind. A null create function means "no translator";
    // a null default function means the empty State.
    struct Entry
    {
        int type;
        CreateFunction create;
        DefaultStateFunction defaultState;
    };

    template <class T>
    static kiv::refptr<Translator> create(kiv::WeakCounter* owner)
    {
        return kiv::refptr<Translator>(kiv::makeRef<T>(owner));
    }

    // An empty table: no code gives a translator.
    TranslatorFactory();
    explicit TranslatorFactory(std::initializer_list<Entry> table);
    ~TranslatorFactory() override;

    // owner: the property's weak-link block (the translator takes its own
    // hold). Empty for code 22, codes above 27, negative codes and codes
    // without a row.
    virtual kiv::refptr<Translator> createTranslator(kiv::WeakCounter* owner, int type);
    virtual State defaultState(int type);
    // Clears the change bookkeeping of a payload the caller is building
    // (lastChangeType, take-over type, soft-takeover flags, true count).
    virtual void resetNonValueFields(const State& state, uint8_t* payload);

    bool knowsType(int type) const;

private:
    static constexpr int kTableSize = StateType::LastValueKind + 1;
    std::array<Entry, kTableSize> m_table{};
};
