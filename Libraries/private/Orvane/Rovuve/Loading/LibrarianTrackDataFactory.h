#pragma once

#include "Rovuve/Loading/FileTrackDataFactory.h"
#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

// The library's track-data factory. Until tracks are bound to their library
// rows it serves every file as a file outside the library, which still plays.
// Counted; the client owns it and hands references to the decks and the GUI's
// renderers.
class LibrarianTrackDataFactory : public FileTrackDataFactory
{
public:
    using FileTrackDataFactory::FileTrackDataFactory;
};

// One step of shortening a text to fit (the script root's abbreviate):
// stage < 1 collapses white space; stage < 2 joins words in camel case; stage 2
// removes the last vowel; without vowels stage 3 removes the middle character.
// Returns the text after the step; stage is advanced.
QString abbreviateStep(const QString& text, int& stage);
