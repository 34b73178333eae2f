// Insert and select throughput through the library's statements against the
// raw sqlite3 API on the same table and the same handle: the layer should
// cost at most a fifth more.
#include "Librarian/Librarian.h"
#include "Librarian/src/Database.h"
#include "Librarian/src/Database/DatabaseConnectionSqlite.h"
#include "Librarian/src/Database/Statement.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
constexpr int kRows = 1000;

void quiet(librarian::LoggingObject::Level, const std::string&, const std::string&) {}

class BenchDatabase
{
public:
    BenchDatabase()
    {
        char pattern[] = "/tmp/librarian-bench-XXXXXX";
        m_folder = mkdtemp(pattern);
        m_librarian = std::make_shared<librarian::Librarian>(&quiet);
        m_database = librarian::Database::create(&quiet, m_folder, m_librarian, true, librarian::DATABASE_TYPE_NORMAL);
        m_connection = m_database->getMetaDataConnection();
        m_connection->executeSql("CREATE TABLE Bench ( id INTEGER PRIMARY KEY, a INTEGER, b TEXT, c REAL )", {});
        auto* sqlite = dynamic_cast<librarian::DatabaseConnectionSqlite*>(
            m_connection->findByType(typeid(librarian::DatabaseConnectionSqlite)));
        m_handle = sqlite->nativeHandle();
    }
    ~BenchDatabase()
    {
        m_connection.reset();
        m_database.reset();
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }
    librarian::DatabaseConnectionInterface& connection() { return *m_connection; }
    sqlite3* handle() { return m_handle; }
    void clear() { m_connection->executeSql("DELETE FROM Bench", {}); }

private:
    std::string m_folder;
    std::shared_ptr<librarian::Librarian> m_librarian;
    std::shared_ptr<librarian::Database> m_database;
    std::shared_ptr<librarian::DatabaseConnectionInterface> m_connection;
    sqlite3* m_handle = nullptr;
};

const std::string kText = "Solvar Library track title";

void BM_InsertLibrary(benchmark::State& state)
{
    BenchDatabase db;
    auto insert = librarian::prepareStatementOrThrow(db.connection(), "Bench", 1,
                                                     "INSERT INTO Bench ( a, b, c ) VALUES ( ?, ?, ? )");
    for (auto _ : state) {
        db.connection().beginTransaction();
        for (int i = 0; i < kRows; ++i) {
            librarian::StatementLock lock(*insert);
            insert->executeWithValues({i, kText, i * 0.5});
        }
        db.connection().commitTransaction();
        state.PauseTiming();
        db.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertRaw(benchmark::State& state)
{
    BenchDatabase db;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db.handle(), "INSERT INTO Bench ( a, b, c ) VALUES ( ?, ?, ? )", -1, &insert, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db.handle(), "BEGIN IMMEDIATE TRANSACTION", nullptr, nullptr, nullptr);
        for (int i = 0; i < kRows; ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, kText.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 3, i * 0.5);
            sqlite3_step(insert);
            sqlite3_clear_bindings(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db.handle(), "END TRANSACTION", nullptr, nullptr, nullptr);
        state.PauseTiming();
        db.clear();
        state.ResumeTiming();
    }
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void fill(BenchDatabase& db)
{
    db.connection().beginTransaction();
    for (int i = 0; i < kRows; ++i)
        db.connection().executeSql("INSERT INTO Bench ( a, b, c ) VALUES ( ?, ?, ? )", {i, kText, i * 0.5});
    db.connection().commitTransaction();
}

void BM_SelectLibrary(benchmark::State& state)
{
    BenchDatabase db;
    fill(db);
    auto select = librarian::prepareStatementOrThrow(db.connection(), "Bench", 2, "SELECT a, b, c FROM Bench");
    long long sum = 0;
    for (auto _ : state) {
        librarian::StatementLock lock(*select);
        int a = 0;
        std::string b;
        double c = 0;
        while (select->executeForNextResult() == 0) {
            select->getInt(0, a);
            select->getString(1, b);
            select->getDouble(2, c);
            sum += a + static_cast<long long>(b.size());
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_SelectRaw(benchmark::State& state)
{
    BenchDatabase db;
    fill(db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db.handle(), "SELECT a, b, c FROM Bench", -1, &select, nullptr);
    long long sum = 0;
    std::string b;
    for (auto _ : state) {
        while (sqlite3_step(select) == SQLITE_ROW) {
            const int a = sqlite3_column_int(select, 0);
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 1));
            b.assign(text, static_cast<size_t>(sqlite3_column_bytes(select, 1)));
            benchmark::DoNotOptimize(sqlite3_column_double(select, 2));
            sum += a + static_cast<long long>(b.size());
        }
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRows);
}
} // namespace

BENCHMARK(BM_InsertLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertRaw)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectRaw)->Unit(benchmark::kMicrosecond);
