#pragma once

// The "Unideck" QML module 1.0: the single-deck models as uncreatable types (so
// that documents can name them and their enumerations) and the channel-control
// interfaces. Main thread; called by every UnideckModel construction, before the
// skin is loaded; no registration's result is examined.
void registerUnideckTypes();
