#include "Librarian/src/Metadata/MetaDataRows.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Metadata/RowWriter.h"

namespace librarian
{
template <int FirstId, typename ValueT>
MetaDataRowOf<FirstId, ValueT>::MetaDataRowOf()
{
    // Registers the columns with the table's layout.
    if constexpr (FirstId == 50)
        metaDataTable();
    else
        metaDataIntegerTable();
    id.set(0);
    id.clearChanged();
}

template <int FirstId, typename ValueT>
const std::string& MetaDataRowOf<FirstId, ValueT>::tableName()
{
    if constexpr (FirstId == 50)
        return metaDataTable().name;
    else
        return metaDataIntegerTable().name;
}

template <int FirstId, typename ValueT>
int MetaDataRowOf<FirstId, ValueT>::writeRow(DatabaseConnectionInterface& connection)
{
    return this->insert(connection);
}

template class MetaDataRowOf<50, std::string>;
template class MetaDataRowOf<53, long long>;

namespace
{
template <class Row>
int insertAll(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<Row>>& rows, bool replace)
{
    std::vector<std::vector<AbstractValue*>> columns;
    columns.reserve(rows.size());
    for (const auto& row : rows)
        columns.push_back(row->columns());
    return rows::insertRows(connection, columns, replace ? rows::OnConflict::Replace : rows::OnConflict::Rollback);
}
} // namespace

int insertMetaDataRows(DatabaseConnectionInterface& connection, const std::vector<std::shared_ptr<MetaData>>& rows,
                       bool replace)
{
    return insertAll(connection, rows, replace);
}

int insertMetaDataRows(DatabaseConnectionInterface& connection,
                       const std::vector<std::shared_ptr<MetaDataInteger>>& rows, bool replace)
{
    return insertAll(connection, rows, replace);
}
} // namespace librarian
