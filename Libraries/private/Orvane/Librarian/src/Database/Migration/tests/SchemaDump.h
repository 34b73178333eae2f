// What a test compares of two library files: their schema, one line per
// object, and the rows of their tables, read with SQLite alone so that the
// library's own code cannot hide what is there.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace librarian::testing
{
using Rows = std::vector<std::vector<std::string>>;

inline Rows query(sqlite3* db, const std::string& sql)
{
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const auto* text = sqlite3_column_text(statement, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
        }
        rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
}

inline std::string quoted(sqlite3* db, const std::string& name)
{
    // Names come from sqlite_master; quote them the way SQLite itself does.
    char* text = sqlite3_mprintf("%Q", name.c_str());
    std::string out(text);
    sqlite3_free(text);
    return out;
}

inline std::string collapse(std::string sql)
{
    sql = std::regex_replace(sql, std::regex("IF NOT EXISTS "), "");
    sql = std::regex_replace(sql, std::regex("\\s+"), " ");
    sql = std::regex_replace(sql, std::regex(" ?([(),;]) ?"), "$1");
    return sql;
}

inline std::string stripParentheses(std::string value)
{
    while (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        value = value.substr(1, value.size() - 2);
    return value;
}

// One line per schema object: columns with type, NOT NULL, default and key
// position; foreign keys; AUTOINCREMENT; the columns of UNIQUE constraints;
// index columns; view and trigger texts with whitespace collapsed.
inline std::map<std::string, std::string> normalisedSchema(sqlite3* db)
{
    std::map<std::string, std::string> objects;
    for (const auto& object :
         query(db, "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'")) {
        const std::string& type = object[0];
        const std::string& name = object[1];
        std::string description = type + " on " + object[2] + ":";
        if (type == "table") {
            for (const auto& c : query(db, "SELECT name, upper(type), \"notnull\", dflt_value, pk FROM "
                                           "pragma_table_info(" + quoted(db, name) + ")"))
                description += " [" + c[0] + " " + c[1] + " nn" + c[2] + " d=" + stripParentheses(c[3]) + " pk" +
                    c[4] + "]";
            for (const auto& f : query(db, "SELECT id, seq, \"table\", \"from\", \"to\", on_update, on_delete FROM "
                                           "pragma_foreign_key_list(" + quoted(db, name) + ") ORDER BY id, seq"))
                description += " fk" + f[0] + "." + f[1] + "(" + f[3] + "->" + f[2] + "." + f[4] + " u:" + f[5] +
                    " d:" + f[6] + ")";
            for (const auto& u : query(db, "SELECT name FROM pragma_index_list(" + quoted(db, name) +
                                               ") WHERE origin = 'u' ORDER BY name")) {
                description += " unique(";
                for (const auto& c : query(db, "SELECT name FROM pragma_index_info(" + quoted(db, u[0]) + ")"))
                    description += c[0] + ",";
                description += ")";
            }
            description += object[3].find("AUTOINCREMENT") != std::string::npos ? " autoincrement" : "";
        } else if (type == "index") {
            for (const auto& c : query(db, "SELECT name FROM pragma_index_info(" + quoted(db, name) + ")"))
                description += " " + c[0];
            for (const auto& u : query(db, "SELECT \"unique\" FROM pragma_index_list(" + quoted(db, object[2]) +
                                               ") WHERE name = " + quoted(db, name)))
                description += u[0] == "1" ? " unique" : "";
        } else {
            description += " " + collapse(object[3]);
        }
        objects[name] = description;
    }
    return objects;
}


// The rows of a table, each as "column=value|..." in column order (blobs in
// hex), sorted; the columns named in `leaveOut` are not shown.
inline std::vector<std::string> tableRows(sqlite3* db, const std::string& table,
                                          const std::set<std::string>& leaveOut = {})
{
    std::vector<std::string> columns;
    for (const auto& c : query(db, "SELECT name FROM pragma_table_info(" + quoted(db, table) + ")"))
        if (!leaveOut.count(c[0]))
            columns.push_back(c[0]);
    std::string select;
    for (const auto& column : columns)
        select += (select.empty() ? "" : " || '|' || ") + std::string("'") + column + "=' || " +
            "CASE typeof(\"" + column + "\") WHEN 'blob' THEN 'x' || hex(\"" + column + "\") WHEN 'null' THEN " +
            "'<null>' ELSE typeof(\"" + column + "\") || ':' || \"" + column + "\" END";
    std::vector<std::string> rows;
    if (select.empty())
        return rows;
    for (const auto& row : query(db, "SELECT " + select + " FROM " + quoted(db, table)))
        rows.push_back(row[0]);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The names of the tables of a file, sqlite's own left out.
inline std::vector<std::string> tableNames(sqlite3* db)
{
    std::vector<std::string> names;
    for (const auto& row :
         query(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))
        names.push_back(row[0]);
    return names;
}

// Compares two maps entry by entry, naming only the entries that differ.
template <class Value>
::testing::AssertionResult sameEntries(const std::map<std::string, Value>& actual,
                                       const std::map<std::string, Value>& expected)
{
    auto failure = ::testing::AssertionFailure();
    bool same = true;
    for (const auto& [name, value] : expected) {
        const auto found = actual.find(name);
        if (found == actual.end()) {
            failure << "\nmissing: " << name << " = " << ::testing::PrintToString(value);
            same = false;
        } else if (found->second != value) {
            failure << "\ndiffers: " << name << "\n  actual:   " << ::testing::PrintToString(found->second)
                    << "\n  expected: " << ::testing::PrintToString(value);
            same = false;
        }
    }
    for (const auto& [name, value] : actual)
        if (!expected.count(name)) {
            failure << "\nextra: " << name << " = " << ::testing::PrintToString(value);
            same = false;
        }
    return same ? ::testing::AssertionSuccess() : failure;
}

// A file opened read-only with SQLite alone; closed with the object.
class RawFile
{
public:
    explicit RawFile(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
        }
    }
    ~RawFile() { sqlite3_close(m_db); }
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};
} // namespace librarian::testing
