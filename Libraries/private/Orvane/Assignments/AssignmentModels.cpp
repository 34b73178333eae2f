#include "Assignments/AssignmentModels.h"

#include "Rovuve/StateMap/StateMap.h"

namespace kivAssignments
{
StateMapBoundModel::StateMapBoundModel(const kiv::refptr<StateMap>& stateMap, const QString& path)
    : m_stateMap(stateMap)
    , m_path(path)
{
}

StateMapBoundModel::~StateMapBoundModel() = default;

kiv::refptr<StateMap> StateMapBoundModel::stateMap() const
{
    return m_stateMap.lock<StateMap>();
}

int StateMapBoundModel::rowCount(const QModelIndex& parent) const
{
    return 0;
}

QVariant StateMapBoundModel::data(const QModelIndex&, int) const
{
    return QVariant();
}

StateMapModel::StateMapModel(const kiv::refptr<StateMap>& stateMap, const QString& rootPath, int filter)
    : StateMapBoundModel(stateMap, rootPath)
    , m_filter(filter)
{
}

AssignmentModel::AssignmentModel(const kiv::refptr<StateMap>& stateMap, const QString& devicePath)
    : StateMapBoundModel(stateMap, devicePath)
{
}

ControlModel::ControlModel(const kiv::refptr<StateMap>& stateMap, const QString& devicePath)
    : StateMapBoundModel(stateMap, devicePath)
{
}
} // namespace kivAssignments
