#pragma once

#include <QObject>

// The QRL5400 link. Main thread; QML sees it as an uncreatable type, and the
// object is made by whoever drives the link.
class Qrl5400Controller : public QObject
{
    Q_OBJECT

public:
    explicit Qrl5400Controller(QObject* parent = nullptr) : QObject(parent) {}
};
