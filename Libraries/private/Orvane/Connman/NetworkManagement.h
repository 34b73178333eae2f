#pragma once

#include <QObject>

// Network management as QML sees it. Main thread; owned by the application shell. The
// connman client fills these in; the classes exist apart from it so that QML
// documents can name their types before any client is connected.

// One network service (a LAN or Wi-Fi connection).
class NetworkService : public QObject
{
    Q_OBJECT

public:
    explicit NetworkService(QObject* parent = nullptr) : QObject(parent) {}
};

// One network technology (ethernet, wifi) and whether it is powered.
class NetworkTechnology : public QObject
{
    Q_OBJECT

public:
    explicit NetworkTechnology(QObject* parent = nullptr) : QObject(parent) {}
};

// Scans for and joins Wi-Fi networks.
class WifiController : public QObject
{
    Q_OBJECT

public:
    explicit WifiController(QObject* parent = nullptr) : QObject(parent) {}
};
