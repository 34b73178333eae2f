#pragma once

#include <QObject>

// Value classes of the library browser whose enumerations QML reads
// (InsertListOptions.Append and so on). Gadgets: never instantiated.

// Where tracks go when they are added to a list.
class InsertListOptions
{
    Q_GADGET

public:
    enum Option {
        Append,
        InsertAfterCurrent,
        Replace,
    };
    Q_ENUM(Option)
};

// Why the deck picker of another unit is shown.
class RemoteDeckPickerContext
{
    Q_GADGET

public:
    enum Context {
        Load,
        Browse,
    };
    Q_ENUM(Context)
};

// Marks of a track row.
class SpecialTrackFlags
{
    Q_GADGET

public:
    enum Flags {
        NoFlags = 0,
        Missing = 1,
        Played = 2,
    };
    Q_ENUM(Flags)
};

// Marks of a browser category.
class SpecialCategoryFlags
{
    Q_GADGET

public:
    enum Flags {
        NoCategory = 0,
        Streaming = 1,
        Remote = 2,
    };
    Q_ENUM(Flags)
};

// Where a loaded track comes from.
class TrackLoadSource
{
    Q_GADGET

public:
    enum SourceType {
        Library,
        File,
        StreamingService,
        Network,
    };
    Q_ENUM(SourceType)
};
