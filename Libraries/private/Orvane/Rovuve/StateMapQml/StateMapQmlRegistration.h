#pragma once

// Registers the QML module "StateMap" 1.0 and the meta types its signals,
// slots and queued calls carry. Called once by the application's QML type
// registration, on the main thread, before any QML is loaded; calling it again
// does nothing.

void registerStateMapQmlTypes();
