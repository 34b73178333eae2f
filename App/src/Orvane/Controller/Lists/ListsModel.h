#pragma once

#include <QObject>

// The role numbers and kinds of the list panels' model, shared by the model
// and the list-structure job that builds its trees. Role numbers start at 0.
class ListsModel : public QObject
{
    Q_OBJECT

public:
    // The base tree model's roles.
    enum Roles
    {
        IdRole = 0,
        DisplayRole = 1,
        DevicePathRole = 2,
        SpecialFlagsRole = 3,
        ForceFolderRole = 4,
        FetchStatusRole = 5,
        UserRole = 6
    };
    Q_ENUM(Roles)

    enum AdditionalListsModelRoles
    {
        TrackCountRole = 6,
        UniqueIdRole = 7,
        TypeRole = 8,
        DatabaseIdRole = 9,
        IsFolderRole = 10,
        OrderRole = 11,
        HasSubCraylistRole = 12,
        LastAdditionalRole = 13
    };
    Q_ENUM(AdditionalListsModelRoles)

    enum SubType
    {
        Playlist = 0,
        Historylist = 1,
        Preparelist = 2,
        Crate = 3,
        Craylist = 4
    };
    Q_ENUM(SubType)

    enum Source
    {
        Internal = 0,
        ITunes = 1,
        Serato = 2,
        Traktor = 3,
        RekordBox = 4
    };
    Q_ENUM(Source)

    // The key of the merged "Collection" row.
    static constexpr const char* mergedCollectionRoot = "\u00AE\u00A9Collection\u00A9\u00AE";

    explicit ListsModel(QObject* parent = nullptr);

    // One two-way table: library list type 1..5 <-> Playlist..Craylist. A
    // list type outside it is a Crate; a sub type outside it list type 0.
    static SubType subTypeFromListType(int listType);
    static int listTypeFromSubType(int subType);

    // The role names QML sees.
    static QHash<int, QByteArray> listRoleNames();
};
