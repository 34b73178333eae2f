#pragma once

#include "Rovuve/StateMap/StateNode.h"

#include <QLoggingCategory>
#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

// The Access All Areas mode's switchboard of the logging categories: every
// Qt logging category of the process becomes a string property under
// "/Debug", named after the category, whose four characters switch its
// info, debug, warning and critical output ("1" on, anything else off; e.g.
// "1011"). The switches are kept across starts in the debug state file
// ("OrvaneDebugState.json" on the internal drive), read once when the
// controller is made and written once when it goes.
//
// Main thread: property work runs there; Qt calls the logging filter on the
// thread that creates a category, and other threads hand the category over
// by a queued call. One controller per process (the filter reaches it
// through a process-wide pointer); owned by the application object.
class DebugController : public QObject, public StateNode
{
    Q_OBJECT

public:
    static constexpr const char* kStateVersion = "1.0.0";

    // The state file defaults to the internal drive's "OrvaneDebugState.json".
    explicit DebugController(kiv::refptr<StateMap> map, const QString& stateFile = QString());
    ~DebugController() override;

    void stateChanged(Property* property) override;

    // The four-character text of a category's current switches.
    static QString switchesOf(const QLoggingCategory& category);

public slots:
    void initCategory(QLoggingCategory* category);

private:
    static void filter(QLoggingCategory* category);
    void apply(Property* property, QLoggingCategory* category);

    QLoggingCategory::CategoryFilter m_previousFilter = nullptr;
    QString m_stateFile;
    // One entry per category property; the category may be null.
    QHash<Property*, QLoggingCategory*> m_categories;
    std::vector<kiv::refptr<Property>> m_properties;
};
