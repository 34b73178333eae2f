#pragma once

#include <QObject>

// Streaming providers as the UI sees them. Main thread; owned by the streaming layer.

// Lists the playlists of the signed-in streaming service.
class StreamingPlaylistsController : public QObject
{
    Q_OBJECT

public:
    explicit StreamingPlaylistsController(QObject* parent = nullptr) : QObject(parent) {}
};

// Filters the streaming browser.
class StreamingFilterController : public QObject
{
    Q_OBJECT

public:
    explicit StreamingFilterController(QObject* parent = nullptr) : QObject(parent) {}
};

namespace Streaming
{
Q_NAMESPACE

// Where a streaming provider's UI stands; QML reads it as UIState.Ready and so on.
enum UIState {
    Ready,
    LoggingIn,
    LoggedOut,
    Busy,
    Error,
};
Q_ENUM_NS(UIState)
} // namespace Streaming
