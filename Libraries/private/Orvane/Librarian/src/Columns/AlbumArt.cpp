#include "Librarian/src/Columns/AlbumArt.h"

#include "Librarian/src/Columns/LibrarySchema.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"

namespace librarian
{
namespace
{
constexpr int kAlbumArtByHashStatement = 25;
}

AlbumArt::AlbumArt()
{
    // The table's columns are registered with its layout.
    albumArtTable();
}

const std::string& AlbumArt::tableName()
{
    static const std::string name = "AlbumArt";
    return name;
}

const ColumnPositions<AlbumArt>& AlbumArt::columnPositions()
{
    return columnPositionsOf<AlbumArt,
        &AlbumArt::id,
        &AlbumArt::hash,
        &AlbumArt::albumArt>();
}

int AlbumArt::findIdByHash(const std::string& hash, DatabaseConnectionInterface& connection, long long& id)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, tableName(), kAlbumArtByHashStatement,
                                        "SELECT id FROM AlbumArt WHERE hash = ?", statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValue(DatabaseValue(hash), 1); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    long long found = 0;
    if (const int rc = statement->getInt64(0, found); rc != result::Ok)
        return rc;
    id = found;
    return result::Ok;
}
} // namespace librarian
