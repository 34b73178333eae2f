// The per-deck play/cue control, as far as other controls reach it through
// the deck control. The play, pause, cue and stutter machine grows here.
//
// Threads: created and used on the main thread.
// Owner: the track deck control; other controls hold it as
// kiv::refptr<PlayCueControlInjection>.
#pragma once

#include "kivUtils/Refcounted.h"

// The face of the play/cue control that other deck controls are given.
class PlayCueControlInjection : public virtual kiv::Irefcounted
{
public:
    ~PlayCueControlInjection() override = default;
};

class PlayCueControl : public PlayCueControlInjection, public kiv::refcounted
{
public:
    PlayCueControl();
    ~PlayCueControl() override;
};
