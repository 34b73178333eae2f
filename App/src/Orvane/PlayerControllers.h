#pragma once

#include <QObject>

// Controllers of the players the GUI object graph creates besides the decks.
// Main thread; owned by the GUI.

// The zone-out player (second output zone).
class ZonePlayerController : public QObject
{
    Q_OBJECT

public:
    explicit ZonePlayerController(QObject* parent = nullptr) : QObject(parent) {}
};

// The track preview player of the browser.
class PreviewController : public QObject
{
    Q_OBJECT

public:
    explicit PreviewController(QObject* parent = nullptr) : QObject(parent) {}
};
