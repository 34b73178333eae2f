// Steps 1.11.0 -> 1.16.1: new columns, track paths fit for shared file
// systems, file sizes from the drive, list ordering, and the file-type text.
#include "Librarian/src/Columns/TrackPaths.h"
#include "Librarian/src/Database/Migration/MigrationSteps.h"
#include "Librarian/src/Database/Migration/StepSql.h"
#include "Librarian/src/Lists/ListRows.h"
#include "Librarian/src/Lists/ListViews.h"
#include "Librarian/src/ResultCodes.h"

#include <algorithm>
#include <filesystem>
#include <functional>

namespace librarian
{
namespace
{
constexpr float kListTypeShare = 0.2f;
constexpr int kWholePercent = 100;

using Connection = std::shared_ptr<DatabaseConnectionInterface>;

Connection bound(const Connection& connection, DatabaseInterruptor& interruptor)
{
    return InterruptableConnection::bindInterruptor(connection, interruptor);
}

// The element after the last "/".
std::string fileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One UTF-8 code point of the private-use block that stands in for a
// reserved character: EF 80 and 0x80 plus the code's low six bits.
std::string privateUse(unsigned code)
{
    return std::string{'\xEF', '\x80', static_cast<char>(0x80 | (code & 0x3F))};
}

std::string encodeElement(const std::string& element)
{
    static const std::string kReserved = "\"*:<>?\\|";
    std::string out;
    for (const char c : element) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x01 && byte <= 0x1F)
            out += privateUse(0xF000 + byte);
        else if (const auto at = kReserved.find(c); at != std::string::npos)
            out += privateUse(0xF020 + static_cast<unsigned>(at));
        else
            out += c;
    }
    if (!out.empty() && (out.back() == ' ' || out.back() == '.')) {
        const unsigned code = out.back() == ' ' ? 0xF028 : 0xF029;
        out.pop_back();
        out += privateUse(code);
    }
    return out;
}
} // namespace

std::string encodeReservedPathCharacters(const std::string& path)
{
    if (path.empty())
        return path;
    std::string out;
    bool firstNonEmpty = true;
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string element = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool drive = firstNonEmpty && !element.empty() && element.back() == ':';
        if (element.empty() || element == "." || element == ".." || drive)
            out += element;
        else
            out += encodeElement(element);
        if (!element.empty())
            firstNonEmpty = false;
        if (slash == std::string::npos)
            break;
        out += '/';
        start = slash + 1;
    }
    return out;
}

int DatabaseMigration1_11_0_to_1_11_1::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(bound(database->getPerformanceConnection(), interruptor), migrationresult::NoPerformanceConnection,
              [](DatabaseConnectionInterface& performance) {
                  return stepsql::addPerformanceFlag(performance, "hasTraktorValues");
              });
}

int DatabaseMigration1_11_1_to_1_11_2::migrateData(Database* database, DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  std::vector<std::pair<long long, std::string>> tracks;
                  if (const int rc = stepsql::forEachRow(connection, "SELECT id, path FROM Track", {},
                                                         [&](StatementInterface& statement) {
                                                             long long id = 0;
                                                             std::string path;
                                                             int read = statement.getInt64(0, id);
                                                             if (read == result::Ok)
                                                                 read = statement.getString(1, path);
                                                             // A track without a path keeps none.
                                                             if (read == result::Ok)
                                                                 tracks.emplace_back(id, path);
                                                             return read == result::NullValue ? result::Ok : read;
                                                         });
                      rc != result::Ok)
                      return rc;
                  for (const auto& [id, path] : tracks) {
                      const std::string encoded = encodeReservedPathCharacters(path);
                      const int rc = connection.executeSql("UPDATE Track SET path = ?, filename = ? WHERE id = ?",
                                                           {encoded, fileNameOf(encoded), id});
                      // Two paths that encode alike: the second keeps its old
                      // path, as the unique path allows only one.
                      if (rc != result::Ok && rc != result::ConstraintViolated)
                          return rc;
                  }
                  return result::Ok;
              });
}

int DatabaseMigration1_11_2_to_1_12_0::migrate(Database* database, DatabaseInterruptor& interruptor,
                                               DatabaseMigrationManagerSqlite* manager)
{
    return stepsql::on(bound(database->getMetaDataConnection(), interruptor), migrationresult::NoMetadataConnection,
              [manager](DatabaseConnectionInterface& connection) {
                  if (const int rc = stepsql::withHelper(connection,
                                                [](DatabaseAlterationHelperSqlite& helper) {
                                                    return helper.addUntypedColumnWithDefault("List", "ordering", 0,
                                                                                              false);
                                                });
                      rc != result::Ok)
                      return rc;
                  for (int type = LIST_TYPE_PLAYLIST; type <= stepsql::kLastListType; ++type) {
                      std::vector<long long> ids;
                      const std::string select = "SELECT id FROM List WHERE type = " + std::to_string(type);
                      if (const int rc =
                              stepsql::collectInt64s(connection, select, stepsql::kStepStatement, select, ids);
                          rc != result::Ok)
                          return rc;
                      if (ids.empty())
                          manager->advanceMigrateProgress(kListTypeShare);
                      for (size_t k = 0; k < ids.size(); ++k) {
                          if (const int rc = connection.executeSql("UPDATE List SET ordering = ? WHERE id = ? AND "
                                                                   "type = ?",
                                                                   {static_cast<long long>(k), ids[k], type});
                              rc != result::Ok)
                              return rc;
                          manager->advanceMigrateProgress(kListTypeShare / static_cast<float>(ids.size()));
                      }
                  }
                  return createListOrderTrigger(connection);
              });
}

int DatabaseMigration1_12_0_to_1_13_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return connection.executeSql(
                      "CREATE TABLE IF NOT EXISTS InternalDatabase([uuid] TEXT, [name] TEXT, PRIMARY KEY([uuid]))", {});
              });
}

int DatabaseMigration1_13_0_to_1_13_1::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(bound(database->getMetaDataConnection(), interruptor), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return connection.executeSql("UPDATE MetaDataInteger SET value = 2 WHERE type = 12 AND id IN "
                                               "(SELECT id FROM Track WHERE filename LIKE '%.aac')",
                                               {});
              });
}

int DatabaseMigration1_13_1_to_1_13_2::migrateData(Database* database, DatabaseInterruptor& interruptor,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(bound(database->getMetaDataConnection(), interruptor), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return connection.executeSql(
                      "UPDATE Track SET bpmAnalyzed = bpm WHERE bpmAnalyzed IS NULL AND bpm IS NOT NULL", {});
              });
}

int DatabaseMigration1_13_2_to_1_14_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return stepsql::withHelper(connection, [](DatabaseAlterationHelperSqlite& helper) {
                      bool exists = false;
                      if (const int rc = helper.columnExists("Track", "fileBytes", exists); rc != result::Ok || exists)
                          return rc;
                      return helper.addTypedColumn("Track", "fileBytes", DatabaseValueType::Int64);
                  });
              });
}

int DatabaseMigration1_13_2_to_1_14_0::migrateData(Database* database, DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite* manager)
{
    // Relative paths are read against the drive's root, as the library reads
    // them everywhere else.
    const std::string root = database->rootFolder();
    const bool asStored = trackpaths::pathsUsedAsStored(database->databaseType(), database->keepsPathsAsStored());
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [&](DatabaseConnectionInterface& connection) {
                  long long count = 0;
                  if (const int rc = stepsql::selectInt64(connection, "SELECT COUNT(*) FROM Track", count);
                      rc != result::Ok)
                      return rc;
                  std::vector<std::pair<long long, std::string>> tracks;
                  if (const int rc = stepsql::forEachRow(connection, "SELECT id, path FROM Track", {},
                                                         [&](StatementInterface& statement) {
                                                             long long id = 0;
                                                             std::string path;
                                                             if (statement.getInt64(0, id) == result::Ok
                                                                 && statement.getString(1, path) == result::Ok)
                                                                 tracks.emplace_back(id, path);
                                                             return result::Ok;
                                                         });
                      rc != result::Ok)
                      return rc;
                  long long updated = 0;
                  long long reported = 0;
                  for (const auto& [id, path] : tracks) {
                      std::error_code error;
                      const auto bytes =
                          std::filesystem::file_size(trackpaths::absolute(root, path, asStored), error);
                      // A file that is not there keeps no size.
                      if (error)
                          continue;
                      if (const int rc = connection.executeSql("UPDATE Track SET fileBytes = ? WHERE id = ?",
                                                               {static_cast<long long>(bytes), id});
                          rc != result::Ok)
                          return rc;
                      const long long percent = ++updated * kWholePercent / std::max(count, 1LL);
                      if (percent > reported) {
                          manager->advanceMigrateDataProgress(static_cast<float>(percent - reported) / kWholePercent);
                          reported = percent;
                      }
                  }
                  return result::Ok;
              });
}

int DatabaseMigration1_14_0_to_1_14_1::migrate(Database* database, DatabaseInterruptor& interruptor,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(bound(database->getMetaDataConnection(), interruptor), migrationresult::NoPerformanceConnection,
              [](DatabaseConnectionInterface& connection) {
                  return stepsql::withHelper(connection, [](DatabaseAlterationHelperSqlite& helper) {
                      return helper.addUntypedColumnWithDefault("Track", "uri", NullValue(), true);
                  });
              });
}

int DatabaseMigration1_14_1_to_1_15_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return stepsql::withHelper(connection, [](DatabaseAlterationHelperSqlite& helper) {
                      return helper.addColumnWithDefault("List", "isExplicitlyExported", false,
                                                         DatabaseValueType::Bool);
                  });
              });
}

int DatabaseMigration1_14_1_to_1_15_0::migrateData(Database* database, DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  const int crate = LIST_TYPE_CRATE;
                  int rc = connection.executeSql("UPDATE List SET isExplicitlyExported = 1 WHERE type = ?", {crate});
                  if (rc == result::Ok)
                      rc = connection.executeSql("UPDATE List SET isExplicitlyExported = 0 WHERE type != ?", {crate});
                  return rc;
              });
}

int DatabaseMigration1_15_0_to_1_16_0::migrate(Database* database, DatabaseInterruptor&,
                                               DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return connection.executeSql("DROP TABLE IF EXISTS InternalDatabase", {});
              });
}

int DatabaseMigration1_16_0_to_1_16_1::migrateData(Database* database, DatabaseInterruptor&,
                                                   DatabaseMigrationManagerSqlite*)
{
    return stepsql::on(database->getMetaDataConnection(), migrationresult::NoMetadataConnection,
              [](DatabaseConnectionInterface& connection) {
                  return connection.executeSql(
                      "UPDATE MetaData SET text = (SELECT replace(path, rtrim(path, replace(path, '.', '')), '')FROM "
                      "Track WHERE Track.id = MetaData.id) WHERE type = 13 AND text IS NULL",
                      {});
              });
}
} // namespace librarian
