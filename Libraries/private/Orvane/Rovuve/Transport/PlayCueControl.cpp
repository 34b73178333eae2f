#include "PlayCueControl.h"

PlayCueControl::PlayCueControl() = default;
PlayCueControl::~PlayCueControl() = default;
