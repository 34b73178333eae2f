#include "Rovuve/Transport/PlayCueControl.h"

PlayCueControl::PlayCueControl() = default;
PlayCueControl::~PlayCueControl() = default;
