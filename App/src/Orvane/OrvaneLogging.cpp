#include "Orvane/OrvaneLogging.h"

// Function-local statics: created on first use from any thread, never copied.
const QLoggingCategory& lcOrvane()
{
    static const QLoggingCategory category("kiv.orvane", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneLocation()
{
    static const QLoggingCategory category("kiv.orvane.location", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneGui()
{
    static const QLoggingCategory category("kiv.orvane.gui", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneOnlineupdater()
{
    static const QLoggingCategory category("kiv.orvane.onlineupdater", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneAnalysis()
{
    static const QLoggingCategory category("kiv.orvane.analysis", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneDatabase()
{
    static const QLoggingCategory category("kiv.orvane.database", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneSerato()
{
    static const QLoggingCategory category("kiv.orvane.serato", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneTraktor()
{
    static const QLoggingCategory category("kiv.orvane.traktor", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneRekordbox()
{
    static const QLoggingCategory category("kiv.orvane.rekordbox", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneStreaming()
{
    static const QLoggingCategory category("kiv.orvane.streaming", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneDatabaseModel()
{
    static const QLoggingCategory category("kiv.orvane.database.model", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneDatabasePacking()
{
    static const QLoggingCategory category("kiv.orvane.database.packing", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneDatabasePackingChronometry()
{
    static const QLoggingCategory category("kiv.orvane.database.packing.chronometry", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneDatabaseCollector()
{
    static const QLoggingCategory category("kiv.orvane.database.collector", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneControllerList()
{
    static const QLoggingCategory category("kiv.orvane.controller.list", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneControllerFiletransfer()
{
    static const QLoggingCategory category("kiv.orvane.controller.filetransfer", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneJobControllerRekordboximport()
{
    static const QLoggingCategory category("kiv.orvane.jobcontroller.rekordboximport", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneControllerIndexrestorer()
{
    static const QLoggingCategory category("kiv.orvane.controller.indexrestorer", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneControllerIndex()
{
    static const QLoggingCategory category("kiv.orvane.controller.index", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneNetwork()
{
    static const QLoggingCategory category("kiv.orvane.network", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneNetworkWifi()
{
    static const QLoggingCategory category("kiv.orvane.network.wifi", QtCriticalMsg);
    return category;
}

const QLoggingCategory& lcOrvaneMissingfiles()
{
    static const QLoggingCategory category("kiv.orvane.missingfiles", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneJobController()
{
    static const QLoggingCategory category("kiv.orvane.jobcontroller", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneJobControllerIdempotent()
{
    static const QLoggingCategory category("kiv.orvane.jobcontroller.idempotent", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneLibrarian()
{
    static const QLoggingCategory category("kiv.orvane.librarian", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneBroadcast()
{
    static const QLoggingCategory category("kiv.orvane.broadcast", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneControllerItunes()
{
    static const QLoggingCategory category("kiv.orvane.controller.itunes", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneEngine()
{
    static const QLoggingCategory category("kiv.orvane.engine", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneEngineTrackdeck()
{
    static const QLoggingCategory category("kiv.orvane.engine.trackdeck", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneEnginePlaycue()
{
    static const QLoggingCategory category("kiv.orvane.engine.playcue", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcOrvaneChronoUiFrametoframetimes()
{
    static const QLoggingCategory category("kiv.orvane.chrono.ui.frametoframetimes", QtInfoMsg);
    return category;
}

const QLoggingCategory& lcOrvaneChronoUiFramerendertimes()
{
    static const QLoggingCategory category("kiv.orvane.chrono.ui.framerendertimes", QtWarningMsg);
    return category;
}

const QLoggingCategory& lcKivFreeze()
{
    static const QLoggingCategory category("kiv.freeze", QtWarningMsg);
    return category;
}

const OrvaneCategoryAccessor* orvaneCategoryAccessors(int* count)
{
    static const OrvaneCategoryAccessor accessors[] = {
        &lcOrvane,
        &lcOrvaneLocation,
        &lcOrvaneGui,
        &lcOrvaneOnlineupdater,
        &lcOrvaneAnalysis,
        &lcOrvaneDatabase,
        &lcOrvaneSerato,
        &lcOrvaneTraktor,
        &lcOrvaneRekordbox,
        &lcOrvaneStreaming,
        &lcOrvaneDatabaseModel,
        &lcOrvaneDatabasePacking,
        &lcOrvaneDatabasePackingChronometry,
        &lcOrvaneDatabaseCollector,
        &lcOrvaneControllerList,
        &lcOrvaneControllerFiletransfer,
        &lcOrvaneJobControllerRekordboximport,
        &lcOrvaneControllerIndexrestorer,
        &lcOrvaneControllerIndex,
        &lcOrvaneNetwork,
        &lcOrvaneNetworkWifi,
        &lcOrvaneMissingfiles,
        &lcOrvaneJobController,
        &lcOrvaneJobControllerIdempotent,
        &lcOrvaneLibrarian,
        &lcOrvaneBroadcast,
        &lcOrvaneControllerItunes,
        &lcOrvaneEngine,
        &lcOrvaneEngineTrackdeck,
        &lcOrvaneEnginePlaycue,
        &lcOrvaneChronoUiFrametoframetimes,
        &lcOrvaneChronoUiFramerendertimes,
    };
    if (count)
        *count = int(sizeof accessors / sizeof accessors[0]);
    return accessors;
}

void initLoggingCategories()
{
    int count = 0;
    const OrvaneCategoryAccessor* accessors = orvaneCategoryAccessors(&count);
    for (int i = 0; i < count; ++i) {
        const QLoggingCategory& category = accessors[i]();
        qCDebug(category) << "init" << category.categoryName();
    }
}
