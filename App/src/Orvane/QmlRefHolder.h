#pragma once

#include <QObject>

// Holds an object for QML that must not be garbage-collected by the engine. A
// gadget: QML copies it by value; main thread only.
class QmlRefHolder
{
    Q_GADGET
    Q_PROPERTY(QObject* ptr MEMBER ptr)

public:
    QObject* ptr = nullptr;
};
