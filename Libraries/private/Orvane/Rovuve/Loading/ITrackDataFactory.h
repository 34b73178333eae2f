// What a deck's load worker (and any other player or job) asks for the track
// data of a file. The library's factory binds the data to the file's library
// row; the file-only factory serves files the library does not know.
//
// Threads: createTrackData may run on any thread (a deck's load thread, a
// library job, the main thread) and builds on the calling thread.
// Owner: kiv::refptr holders; the client keeps it for its lifetime.
#pragma once

#include "Rovuve/TrackData/ITrackData.h"

#include "kivUtils/Refcounted.h"

#include <QString>

class ITrackDataFactory : public virtual kiv::Irefcounted
{
public:
    ~ITrackDataFactory() override = default;

    // The live track data of the file when one exists, so that every deck
    // and job playing one file shares one object; otherwise a new one. Null
    // when no track data can be made for the path.
    virtual kiv::refptr<ITrackData> createTrackData(const QString& path) = 0;
    // Writes every live track data's performance data on the calling thread;
    // true only when each of them could be written.
    virtual bool saveAllTrackData() = 0;
};

// The factory of decks made without one of their own: the one installed
// here (the client installs the library's factory), else a factory of files
// outside the library. Decks ask at every load, so one installed after the
// decks were made is used from their next load on. Any thread.
void setDefaultTrackDataFactory(kiv::refptr<ITrackDataFactory> factory);
kiv::refptr<ITrackDataFactory> defaultTrackDataFactory();
