#pragma once

#include <QObject>

// Streaming services in the browser. Main thread. QML sees them as uncreatable
// types; their objects are made by the streaming views.

// A streaming service's collection in the browser.
class StreamingCollectionController : public QObject
{
    Q_OBJECT

public:
    explicit StreamingCollectionController(QObject* parent = nullptr) : QObject(parent) {}
};

// One streaming provider.
class StreamingProvider : public QObject
{
    Q_OBJECT

public:
    explicit StreamingProvider(QObject* parent = nullptr) : QObject(parent) {}
};

// The streaming providers.
class StreamingProviderModel : public QObject
{
    Q_OBJECT

public:
    explicit StreamingProviderModel(QObject* parent = nullptr) : QObject(parent) {}
};
