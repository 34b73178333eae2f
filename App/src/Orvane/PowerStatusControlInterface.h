#pragma once

#include <QObject>

// Battery and power state as QML sees it. Main thread; the shell owns the object.

// Battery and power state.
class PowerStatusControlInterface : public QObject
{
    Q_OBJECT

public:
    explicit PowerStatusControlInterface(QObject* parent = nullptr) : QObject(parent) {}
};
