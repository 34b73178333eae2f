#pragma once

#include <QLoggingCategory>

// Orvane's common logging categories. Each accessor owns one category object,
// created on the first call (any thread), and its default level decides what is
// printed until the rules file named by QT_LOGGING_CONF says otherwise.
const QLoggingCategory& lcOrvane();
const QLoggingCategory& lcOrvaneLocation();
const QLoggingCategory& lcOrvaneGui();
const QLoggingCategory& lcOrvaneOnlineupdater();
const QLoggingCategory& lcOrvaneAnalysis();
const QLoggingCategory& lcOrvaneDatabase();
const QLoggingCategory& lcOrvaneSerato();
const QLoggingCategory& lcOrvaneTraktor();
const QLoggingCategory& lcOrvaneRekordbox();
const QLoggingCategory& lcOrvaneStreaming();
const QLoggingCategory& lcOrvaneDatabaseModel();
const QLoggingCategory& lcOrvaneDatabasePacking();
const QLoggingCategory& lcOrvaneDatabasePackingChronometry();
const QLoggingCategory& lcOrvaneDatabaseCollector();
const QLoggingCategory& lcOrvaneControllerList();
const QLoggingCategory& lcOrvaneControllerFiletransfer();
const QLoggingCategory& lcOrvaneJobControllerRekordboximport();
const QLoggingCategory& lcOrvaneControllerIndexrestorer();
const QLoggingCategory& lcOrvaneControllerIndex();
const QLoggingCategory& lcOrvaneNetwork();
const QLoggingCategory& lcOrvaneNetworkWifi();
const QLoggingCategory& lcOrvaneMissingfiles();
const QLoggingCategory& lcOrvaneJobController();
const QLoggingCategory& lcOrvaneJobControllerIdempotent();
const QLoggingCategory& lcOrvaneLibrarian();
const QLoggingCategory& lcOrvaneBroadcast();
const QLoggingCategory& lcOrvaneControllerItunes();
const QLoggingCategory& lcOrvaneEngine();
const QLoggingCategory& lcOrvaneEngineTrackdeck();
const QLoggingCategory& lcOrvaneEnginePlaycue();
const QLoggingCategory& lcOrvaneChronoUiFrametoframetimes();
const QLoggingCategory& lcOrvaneChronoUiFramerendertimes();

// The freeze watchdog's category "kiv.freeze".
const QLoggingCategory& lcKivFreeze();

// Every "kiv.orvane" accessor in declaration order, for the start-up touch and tests.
using OrvaneCategoryAccessor = const QLoggingCategory& (*)();
const OrvaneCategoryAccessor* orvaneCategoryAccessors(int* count);

// Creates every "kiv.orvane" category once and logs "init" in each. Qt reads the
// logging rules when the first category of the process is created, so program
// entry calls this right after it named the rules file (QT_LOGGING_CONF), and
// nothing creates a category before that.
void initLoggingCategories();
