#pragma once

#include <QObject>

// The firmware updaters (USB stick, web, computer). Main thread. QML sees them
// as uncreatable types; the update views make their objects.

// The unified updater.
class IUnifiedUpdater : public QObject
{
    Q_OBJECT

public:
    explicit IUnifiedUpdater(QObject* parent = nullptr) : QObject(parent) {}
};

// One updater (USB, web, computer).
class IUpdater : public QObject
{
    Q_OBJECT

public:
    explicit IUpdater(QObject* parent = nullptr) : QObject(parent) {}
};
