#pragma once

// The models of one deck on the single-deck product's screens: the deck
// itself, its play and cue buttons and its loaded track's texts (its pads:
// PadModels.h).
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// Each class has its own meta-object so that QML can name it as a property and
// parameter type of the "Unideck" module.

#include <QObject>

// One deck: owns its transport, track-info and pads models.
class DeckModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// A deck's play and cue buttons.
class TransportControlsModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The loaded track's texts of one deck.
class TrackInfoModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
