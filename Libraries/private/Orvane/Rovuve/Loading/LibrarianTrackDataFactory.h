#pragma once

#include "Rovuve/Loading/FileTrackDataFactory.h"
#include "Rovuve/Loading/TrackDeckControlLoadWorker.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QPointer>
#include <QString>

class AnalysisManager;

// The library's track-data factory. Until tracks are bound to their library
// rows it serves every file as a file outside the library, which still plays.
// Counted; the client owns it and hands references to the decks and the GUI's
// renderers.
//
// Made on a thread with an event loop (the main thread), it also makes the
// program's analysis manager with analyzerCount analyzers and shares it with
// every track data; without an application object it makes none.
class LibrarianTrackDataFactory : public FileTrackDataFactory
{
public:
    static constexpr int kDefaultAnalyzerCount = 2;

    explicit LibrarianTrackDataFactory(int analyzerCount = kDefaultAnalyzerCount,
                                       std::shared_ptr<kivFileFactory> fileFactory = nullptr);
    ~LibrarianTrackDataFactory() override;

private:
    QPointer<AnalysisManager> m_analysisManager;
};

// One step of shortening a text to fit (the script root's abbreviate):
// stage < 1 collapses white space; stage < 2 joins words in camel case; stage 2
// removes the last vowel; without vowels stage 3 removes the middle character.
// Returns the text after the step; stage is advanced.
QString abbreviateStep(const QString& text, int& stage);
