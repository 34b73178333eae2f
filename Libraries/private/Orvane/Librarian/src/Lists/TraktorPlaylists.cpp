// The playlist tree of a Traktor collection file and its import into the
// library's playlists. The file comes from another program: it is read with
// a streaming reader, only its playlist tree is kept, and its nesting is
// bounded.
#include "Librarian/src/Lists/TraktorPlaylists.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnection.h"
#include "Librarian/src/Database/Statement.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/LoggingObject.h"
#include "Librarian/src/ResultCodes.h"

#include <QXmlStreamReader>

namespace librarian
{
namespace
{
constexpr int kDeletePlaylistsStatement = 27;
constexpr int kHighestTrackNumberStatement = 62;
constexpr int kSchemaVersionStatement = 55;
constexpr int kPlaylistType = 1;

// An element of the PLAYLISTS subtree.
struct Element
{
    QString name;
    QXmlStreamAttributes attributes;
    std::vector<Element> children;

    const Element* firstChild(const QString& childName) const
    {
        for (const auto& child : children)
            if (child.name == childName)
                return &child;
        return nullptr;
    }
    // The first child of that name and every element after it.
    std::vector<const Element*> fromFirst(const QString& childName) const
    {
        std::vector<const Element*> found;
        for (const auto& child : children)
            if (!found.empty() || child.name == childName)
                found.push_back(&child);
        return found;
    }
};

// Reads the element the reader stands at (its start) with everything inside.
bool readElement(QXmlStreamReader& reader, Element& element, int depth)
{
    if (depth > kMaxTraktorDepth)
        return false;
    element.name = reader.name().toString();
    element.attributes = reader.attributes();
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            element.children.emplace_back();
            if (!readElement(reader, element.children.back(), depth + 1))
                return false;
        } else if (token == QXmlStreamReader::EndElement) {
            return true;
        }
    }
    return false;
}

std::string rewriteKey(const QString& key)
{
    QString text = key;
    text.replace(QStringLiteral("/:"), QStringLiteral("/"));
    return text.toStdString();
}

void collectNodes(const Element& holder, std::vector<TraktorPlaylistNode>& nodes)
{
    for (const Element* element : holder.fromFirst(QStringLiteral("NODE"))) {
        TraktorPlaylistNode node;
        for (const auto& attribute : element->attributes) {
            if (attribute.name() == QLatin1String("TYPE") && attribute.value() == QLatin1String("FOLDER"))
                node.isFolder = true;
            else if (attribute.name() == QLatin1String("NAME"))
                node.name = attribute.value().toString().toStdString();
        }
        if (node.isFolder) {
            if (const Element* below = element->firstChild(QStringLiteral("SUBNODES")))
                collectNodes(*below, node.children);
        } else if (const Element* playlist = element->firstChild(QStringLiteral("PLAYLIST"))) {
            for (const Element* entry : playlist->fromFirst(QStringLiteral("ENTRY")))
                if (const Element* key = entry->firstChild(QStringLiteral("PRIMARYKEY")))
                    for (const auto& attribute : key->attributes)
                        if (attribute.name() == QLatin1String("KEY"))
                            node.keys.push_back(rewriteKey(attribute.value().toString()));
        }
        nodes.push_back(std::move(node));
    }
}

std::vector<std::string> withName(const std::vector<std::string>& path, const std::string& name)
{
    std::vector<std::string> out = path;
    out.push_back(name);
    return out;
}
} // namespace

int readTraktorPlaylistTree(const QByteArray& document, std::vector<TraktorPlaylistNode>& nodes)
{
    nodes.clear();
    QXmlStreamReader reader(document);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::EndElement)
            --depth;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++depth > kMaxTraktorDepth)
            return kTraktorDocumentUnreadable;
        if (reader.name() != QLatin1String("PLAYLISTS"))
            continue;
        Element playlists;
        if (!readElement(reader, playlists, depth))
            return kTraktorDocumentUnreadable;
        if (const Element* root = playlists.firstChild(QStringLiteral("NODE")))
            if (const Element* top = root->firstChild(QStringLiteral("SUBNODES")))
                collectNodes(*top, nodes);
        // Only the first PLAYLISTS counts; the rest of the file must still
        // be well-formed for the tree to be taken.
        while (!reader.atEnd())
            reader.readNext();
        break;
    }
    if (reader.hasError()) {
        nodes.clear();
        return kTraktorDocumentUnreadable;
    }
    return result::Ok;
}

void importTraktorPlaylistNodes(const std::vector<TraktorPlaylistNode>& nodes, TraktorPlaylistImport& import,
                                LoggingObject& log)
{
    for (const auto& node : nodes) {
        if (node.isFolder) {
            if (const auto librarian = import.librarian.lock()) {
                List folder;
                if (librarian->createList(kPlaylistType, import.database, withName(import.folderPath, node.name), true,
                                          folder, false) != result::Ok)
                    LoggingObject::warning(log) << "Failed to add playlist folder";
            }
            import.folderPath.push_back(node.name);
            importTraktorPlaylistNodes(node.children, import, log);
            import.folderPath.pop_back();
            continue;
        }
        std::vector<int64_t> ids;
        for (const auto& key : node.keys)
            if (const auto it = import.trackIdsByKey.find(key); it != import.trackIdsByKey.end())
                ids.push_back(it->second);
        if (ids.empty())
            continue;
        const auto librarian = import.librarian.lock();
        if (!librarian)
            continue;
        List playlist;
        if (librarian->createList(kPlaylistType, import.database, withName(import.folderPath, node.name), false,
                                  playlist, false) != result::Ok) {
            LoggingObject::warning(log) << "Failed to save playlist - playlist was null";
            continue;
        }
        if (playlist.setTracks(ids) != result::Ok) {
            LoggingObject::warning(log) << "Failed to save tracks to playlist";
            continue;
        }
        ++import.playlistsDone;
        if (import.progress) {
            const float fraction = static_cast<float>(import.playlistsDone + import.collectionEntries) /
                static_cast<float>(3 * import.collectionEntries + import.playlistCount);
            import.progress(fraction,
                            std::to_string(import.playlistCount - import.playlistsDone) + " playlists remaining");
        }
    }
}

int deleteAllPlaylists(DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, "List", kDeletePlaylistsStatement, "DELETE FROM List WHERE type = ?",
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues({DatabaseValue(kPlaylistType)});
}

int highestTrackNumber(DatabaseConnectionInterface& connection, long long listId, int listType, int& out)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(connection, "ListTrackList", kHighestTrackNumberStatement,
                                        "SELECT MAX(trackNumber) FROM ListTrackList WHERE listId = ? AND listType = ?",
                                        statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    if (const int rc = statement->bindValues({DatabaseValue(listId), DatabaseValue(listType)}); rc != result::Ok)
        return rc;
    if (const int rc = statement->executeForNextResult(); rc != result::Ok)
        return rc;
    int value = 0;
    const int rc = statement->getInt(0, value);
    if (rc == result::NullValue)
        return result::NoRow;
    if (rc != result::Ok)
        return rc;
    out = value;
    return result::Ok;
}

int createTopLevelList(Librarian& librarian, int listType, const std::shared_ptr<Database>& database,
                       const std::string& name, List& list)
{
    return librarian.createList(listType, database, {name}, false, list, false);
}

int setSchemaVersion(int major, int minor, int patch, DatabaseConnectionInterface& connection)
{
    std::shared_ptr<StatementInterface> statement;
    if (const int rc = cachedOrPrepared(
            connection, "Information", kSchemaVersionStatement,
            "UPDATE Information SET schemaVersionMajor = ?, schemaVersionMinor = ?, schemaVersionPatch = ? WHERE id = ?",
            statement);
        rc != result::Ok)
        return rc;
    StatementLock lock(*statement);
    return statement->executeWithValues(
        {DatabaseValue(major), DatabaseValue(minor), DatabaseValue(patch), DatabaseValue(1)});
}
} // namespace librarian
