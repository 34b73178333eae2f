#pragma once

#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

// Builds the track data of a deck from a library row or a file. Counted; the
// engine owns it and hands references to the GUI's renderers.
class LibrarianTrackDataFactory : public kiv::refcounted
{
public:
    LibrarianTrackDataFactory() = default;
    ~LibrarianTrackDataFactory() override = default;
};

// One step of shortening a text to fit (the script root's abbreviate):
// stage < 1 collapses white space; stage < 2 joins words in camel case; stage 2
// removes the last vowel; without vowels stage 3 removes the middle character.
// Returns the text after the step; stage is advanced.
QString abbreviateStep(const QString& text, int& stage);
