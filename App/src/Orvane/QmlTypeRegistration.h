#pragma once

// The program's QML modules, all at version 1.0, registered once per process on
// the main thread before any QML engine exists (except "Unideck", which the
// Unideck configuration registers when it builds its models). No registration's
// result is examined.

// "kivAssignments": the controller-assignment language. Program entry, before the parse.
void registerAssignmentTypes();
// "StateMap": the state map's QML types.
void registerStateMapTypes();
// "Orvane": the application's types (calls registerNetworkTypes in its order).
void registerOrvaneTypes();
// "Network": the device link's model.
void registerNetworkTypes();
// The application's registration step: "StateMap", then "Orvane" (with "Network").
void registerQmlTypes();
