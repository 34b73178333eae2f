// How a deck control reaches the deck's play/cue control without knowing the
// track deck control. The track deck control implements it.
//
// Threads: main thread.
#pragma once

#include "Rovuve/Transport/PlayCueControl.h"

#include "kivUtils/Refcounted.h"

class TrackDeckControlInjection : public virtual kiv::Irefcounted
{
public:
    ~TrackDeckControlInjection() override = default;

    // Null once the deck control no longer holds a play/cue control.
    virtual kiv::refptr<PlayCueControlInjection> playCueControl() = 0;
};
