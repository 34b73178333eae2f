#pragma once

#include "kivUtils/Refcounted.h"

#include <QAbstractListModel>
#include <QString>

class StateMap;

namespace kivAssignments
{
// Item models over the state map for the assignment editor. Main thread; the QML
// engine owns the instances the script root hands out. They hold the map weakly:
// a model outliving the map is simply empty.
class StateMapBoundModel : public QAbstractListModel
{
    Q_OBJECT

public:
    StateMapBoundModel(const kiv::refptr<StateMap>& stateMap, const QString& path);
    ~StateMapBoundModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const QString& path() const { return m_path; }
    kiv::refptr<StateMap> stateMap() const;

private:
    kiv::WeakLink m_stateMap;
    QString m_path;
};

// The state map below a root path, filtered by kind.
class StateMapModel : public StateMapBoundModel
{
    Q_OBJECT

public:
    StateMapModel(const kiv::refptr<StateMap>& stateMap, const QString& rootPath, int filter);
    int filter() const { return m_filter; }

private:
    int m_filter;
};

// The assignments of one controller.
class AssignmentModel : public StateMapBoundModel
{
    Q_OBJECT

public:
    AssignmentModel(const kiv::refptr<StateMap>& stateMap, const QString& devicePath);
};

// The controls of one controller.
class ControlModel : public StateMapBoundModel
{
    Q_OBJECT

public:
    ControlModel(const kiv::refptr<StateMap>& stateMap, const QString& devicePath);
};
} // namespace kivAssignments
