#pragma once

#include <QQuickItem>

// Waveform items of the decks and the browser. GUI thread (their scene-graph nodes are
// built on the render thread). They hold their QML type and draw nothing.

// The scrolling waveform of a deck.
class WaveFormItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit WaveFormItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// The play position marker over a waveform.
class WaveFormPositionItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit WaveFormPositionItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// The zoomed waveform around the play position.
class WaveFormZoomItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit WaveFormZoomItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// One layer of a waveform (beats, cues, loops).
class WaveFormSubItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit WaveFormSubItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// The curve of a riser effect.
class RiserCurveItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit RiserCurveItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};

// The whole-track overview of a waveform.
class WaveformOverviewItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit WaveformOverviewItem(QQuickItem* parent = nullptr) : QQuickItem(parent) {}
};
