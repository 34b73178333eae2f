#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

class StateMap;
class LibrarianTrackDataFactory;

// Renders clips and drum patterns into images for the pad views. GUI thread; the
// script root creates them for QML with the application as owner (no parent, the
// QML engine never deletes them). They hold the map weakly.
class ClipRendererBase : public QObject
{
    Q_OBJECT

public:
    explicit ClipRendererBase(const kiv::refptr<StateMap>& stateMap, QObject* parent = nullptr);
    ~ClipRendererBase() override;
    kiv::refptr<StateMap> stateMap() const;

private:
    kiv::WeakLink m_stateMap;
};

class TrackRenderer : public ClipRendererBase
{
    Q_OBJECT

public:
    TrackRenderer(const kiv::refptr<StateMap>& stateMap, kiv::refptr<LibrarianTrackDataFactory> factory);
    ~TrackRenderer() override;

    Q_INVOKABLE void render(const QString& filePath, const QString& loopName, double loopIn, double loopOut);

private:
    kiv::refptr<LibrarianTrackDataFactory> m_factory;
};

class DrumPatternRenderer : public ClipRendererBase
{
    Q_OBJECT

public:
    static constexpr int kMaxBoundProperties = 4;

    explicit DrumPatternRenderer(const kiv::refptr<StateMap>& stateMap);
    ~DrumPatternRenderer() override;

    Q_INVOKABLE void render(int deckIndex, int padIndex, int clipDeckIndex, int clipIndex);

private:
    kiv::refptr<Property> m_bound[kMaxBoundProperties];
    QString m_text;
};
