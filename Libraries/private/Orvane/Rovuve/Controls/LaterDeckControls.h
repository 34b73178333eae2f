// Deck controls that the engine wires up already but whose behaviour comes
// later: auto-play, instant double, deck doubling and the beat keeper. Each
// can be built and called; its operations do nothing and its queries answer
// as an idle control would (auto-play not running, no deck entry).
//
// Threads: main thread. Owner: the engine (kiv::refptr).
#pragma once

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

class ITrackData;

class AutoPlayControl : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    AutoPlayControl() = default;

    bool isRunning() const { return false; }
    // Whether auto-play holds an entry (a next track) for the deck.
    bool isDeckEnabled(int) const { return false; }
    QString deckEntry(int) const { return {}; }
    void clearDeckEntry(int) {}
    // Moves auto-play on for the deck (after a failed or finished track).
    void advance(int, bool, bool) {}

public slots:
    // A deck finished loading the file auto-play asked for.
    void fileLoaded(QString, int) {}
};

class InstantDoubleControl : public kiv::refcounted
{
public:
    InstantDoubleControl() = default;

    void onTrackLoaded(ITrackData*) {}
    // Copies the playing state of one deck onto another.
    void doubleDeck(int, int) {}
};

class DeckDoublingControl : public kiv::refcounted
{
public:
    DeckDoublingControl() = default;

    bool isDoubling() const { return false; }
    void startDoubling(int, int) {}
    void stopDoubling() {}
};

class BeatKeeperControl : public kiv::refcounted
{
public:
    BeatKeeperControl() = default;

    bool isActive() const { return false; }
    void setActive(bool) {}
    void tap() {}
};
