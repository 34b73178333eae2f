#include "Orvane/Controller/Lists/ListsModel.h"

#include <QHash>

namespace
{
struct TypePair
{
    int listType;
    ListsModel::SubType subType;
};
constexpr TypePair kTypes[] = {
    {1, ListsModel::Playlist}, {2, ListsModel::Historylist}, {3, ListsModel::Preparelist},
    {4, ListsModel::Crate},    {5, ListsModel::Craylist},
};
} // namespace

ListsModel::ListsModel(QObject* parent)
    : QObject(parent)
{
}

ListsModel::SubType ListsModel::subTypeFromListType(int listType)
{
    for (const auto& pair : kTypes)
        if (pair.listType == listType)
            return pair.subType;
    return Crate;
}

int ListsModel::listTypeFromSubType(int subType)
{
    for (const auto& pair : kTypes)
        if (pair.subType == subType)
            return pair.listType;
    return 0;
}

QHash<int, QByteArray> ListsModel::listRoleNames()
{
    return {
        {IdRole, "id"},
        {DisplayRole, "display"},
        {DevicePathRole, "devicePath"},
        {SpecialFlagsRole, "specialFlags"},
        {ForceFolderRole, "forceFolder"},
        {FetchStatusRole, "fetchStatus"},
        {TrackCountRole, "trackCount"},
        {UniqueIdRole, "uniqueId"},
        {TypeRole, "typeRole"},
        {DatabaseIdRole, "databaseIdRole"},
        {IsFolderRole, "isFolder"},
        {OrderRole, "order"},
        {HasSubCraylistRole, "hasSubCraylist"},
    };
}
