#pragma once

#include <QObject>

// Outside-library controllers as QML sees them. Main thread. The lists model
// is the list panels' (Orvane/Controller/Lists).

// Imports the Serato library of a drive.
class SeratoController : public QObject
{
    Q_OBJECT

public:
    explicit SeratoController(QObject* parent = nullptr) : QObject(parent) {}
};

// Imports the iTunes library of a drive.
class ITunesController : public QObject
{
    Q_OBJECT

public:
    explicit ITunesController(QObject* parent = nullptr) : QObject(parent) {}
};

namespace BrowserSource
{
// A source the browser can show (library, drive, streaming service).
class ControllerInterface : public QObject
{
    Q_OBJECT

public:
    explicit ControllerInterface(QObject* parent = nullptr) : QObject(parent) {}
};
} // namespace BrowserSource
