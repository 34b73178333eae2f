#pragma once

// The models of the single-deck product's screens that belong to no deck and
// no channel: the toolbar, the library browser's controls and the
// preferences screen.
//
// GUI thread only; each is owned by its QObject parent (the UnideckModel tree).
// Each class has its own meta-object so that QML can name it as a property and
// parameter type of the "Unideck" module.

#include <QObject>

// The toolbar.
class ToolbarModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The library browser's controls.
class LibraryControlModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// The preferences screen.
class PreferencesModel : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};
