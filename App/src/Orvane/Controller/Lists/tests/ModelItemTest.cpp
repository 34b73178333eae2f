#include "Orvane/Controller/Lists/ListsModel.h"
#include "Orvane/Controller/Lists/ModelItem.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace
{
QStringList g_warnings;

void collect(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

TEST(ModelItemTest, RowsOutsideTheChildrenGiveNullAndOnlyChildWarns)
{
    ModelItem root;
    root.appendChild(new ModelItem);
    root.appendChild(new ModelItem);
    EXPECT_EQ(root.child(1)->parent, &root);
    EXPECT_EQ(root.child(1)->row(), 1);
    g_warnings.clear();
    const auto previous = qInstallMessageHandler(collect);
    EXPECT_EQ(root.child(-1), nullptr);
    EXPECT_EQ(root.child(2), nullptr);
    EXPECT_EQ(root.childOrNull(2), nullptr);
    EXPECT_EQ(root.childOrNull(-1), nullptr);
    qInstallMessageHandler(previous);
    EXPECT_EQ(g_warnings, (QStringList{"Unable to provide ModelItem::child for index -1 child items size is only 2",
                                       "Unable to provide ModelItem::child for index 2 child items size is only 2"}));
}

TEST(ModelItemTest, MissingRolesAreInvalidAndNeverEqual)
{
    ModelItem item;
    item.setData(ListsModel::IdRole, QStringLiteral("Set"));
    item.setData(ListsModel::TrackCountRole, 12);
    EXPECT_FALSE(item.data(ListsModel::OrderRole).isValid());
    EXPECT_FALSE(item.dataEquals(ListsModel::OrderRole, QString()));
    EXPECT_TRUE(item.dataEquals(ListsModel::IdRole, "Set"));
    EXPECT_FALSE(item.dataEquals(ListsModel::IdRole, "set"));
    EXPECT_TRUE(item.dataEquals(ListsModel::TrackCountRole, "12"));
}

TEST(ModelItemTest, ListTypesAndSubTypesMapBothWays)
{
    const struct
    {
        int listType;
        ListsModel::SubType subType;
    } pairs[] = {{1, ListsModel::Playlist}, {2, ListsModel::Historylist}, {3, ListsModel::Preparelist},
                 {4, ListsModel::Crate},    {5, ListsModel::Craylist}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(ListsModel::subTypeFromListType(pair.listType), pair.subType);
        EXPECT_EQ(ListsModel::listTypeFromSubType(pair.subType), pair.listType);
    }
    EXPECT_EQ(ListsModel::subTypeFromListType(9), ListsModel::Crate);
    EXPECT_EQ(ListsModel::subTypeFromListType(0), ListsModel::Crate);
    EXPECT_EQ(ListsModel::listTypeFromSubType(7), 0);
    EXPECT_EQ(ListsModel::listRoleNames().value(ListsModel::TrackCountRole), "trackCount");
}
} // namespace
