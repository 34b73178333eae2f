#pragma once

#include "Librarian/src/Columns/ColumnRegistry.h"
#include "Librarian/src/Database/DatabaseValue.h"
#include "Librarian/src/ResultCodes.h"

#include <string>
#include <type_traits>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// The untyped face of one column of a row object: what the row writers and
// readers use. Names and key texts live in the column registry.
class AbstractValue
{
public:
    virtual ~AbstractValue() = default;
    virtual int fromDatabaseValue(const DatabaseValue& value) = 0;
    virtual DatabaseValue toDatabaseValue() const = 0;
    virtual DatabaseValueType valueType() const = 0;
    virtual const ColumnDefinition& definition() const = 0;
    virtual bool isPrimaryKey() const { return false; }
    virtual bool unassignedFlag() const { return false; }
    virtual bool isNull() const { return false; }
    virtual bool isNullable() const { return false; }
    // Whether the free-text search looks into this column.
    virtual bool isSearchable() const { return false; }
    // A column whose value lives as a row of a category table, not in the
    // row's own table: the row writers leave it out of their statements and
    // have it store itself after the row (88 for a column of the row's table).
    virtual bool isReferenceWithCategory() const { return false; }
    virtual int storeToCategoryTable(DatabaseConnectionInterface& connection) const;

    // A column that refers to another table's row.
    bool isForeignKey() const { return !definition().referencedTable.empty(); }
    // A key waiting for the database to give it a value; a key that is also
    // a reference cannot take a row id of this table.
    bool isUnassigned() const { return unassignedFlag() && !isForeignKey(); }

    // Whether the value, written as text, contains any of the texts; an empty
    // list matches everything. With `upperCase` both sides are upper-cased
    // byte by byte (ASCII letters only).
    bool containsAnyText(const std::vector<std::string>& texts, bool upperCase) const;

    // The greatest value stored in the column, read as the column's type; the
    // 64-bit 0 when the table has no row or only NULLs there. The column's
    // own value is not touched. The prepared statement is kept per column on
    // the connection.
    int queryMaximum(DatabaseConnectionInterface& connection, DatabaseValue& maximum) const;

    const std::string& tableName() const { return definition().tableName; }
    const std::string& columnName() const { return definition().columnName; }
    bool isChanged() const { return m_changed; }
    void setChanged(bool changed) { m_changed = changed; }
    void clearChanged() { m_changed = false; }

protected:
    bool m_changed = false;
};

template <typename T>
constexpr DatabaseValueType valueTypeOf()
{
    if constexpr (std::is_same_v<T, int>)
        return DatabaseValueType::Int;
    else if constexpr (std::is_same_v<T, long long>)
        return DatabaseValueType::Int64;
    else if constexpr (std::is_same_v<T, bool>)
        return DatabaseValueType::Bool;
    else if constexpr (std::is_same_v<T, double>)
        return DatabaseValueType::Double;
    else if constexpr (std::is_same_v<T, std::string>)
        return DatabaseValueType::String;
    else {
        static_assert(std::is_same_v<T, BlobData>, "no such column type");
        return DatabaseValueType::Blob;
    }
}

// One typed column: the value, and whether it changed since the row was last
// read or written.
template <typename T, typename Schema, int Id>
class Value : public AbstractValue
{
public:
    const ColumnDefinition& definition() const override
    {
        return Schema::columnInfo(static_cast<typename Schema::ColumnId>(Id));
    }
    DatabaseValueType valueType() const override { return valueTypeOf<T>(); }

    // Stores only the exact alternative of T: a NULL leaves the value and
    // reports 87, another kind resets it and reports 2.
    int fromDatabaseValue(const DatabaseValue& value) override
    {
        if (const T* held = std::get_if<T>(&value)) {
            m_value = *held;
            return result::Ok;
        }
        if (librarian::isNull(value))
            return result::NullValue;
        m_value = T();
        return result::WrongValueType;
    }
    DatabaseValue toDatabaseValue() const override { return m_value; }

    // An equal value changes nothing, so an unchanged column is not written.
    virtual void set(const T& value)
    {
        if (value == m_value)
            return;
        m_value = value;
        m_changed = true;
    }
    const T& value() const { return m_value; }

protected:
    T m_value{};
};

// A column that may hold NULL, as it does after construction.
template <typename T, typename Schema, int Id>
class ValueNullable : public Value<T, Schema, Id>
{
public:
    int fromDatabaseValue(const DatabaseValue& value) override
    {
        if (librarian::isNull(value)) {
            m_isNull = true;
            this->m_value = T();
            return result::Ok;
        }
        m_isNull = false;
        return Value<T, Schema, Id>::fromDatabaseValue(value);
    }
    DatabaseValue toDatabaseValue() const override
    {
        return m_isNull ? DatabaseValue(NullValue()) : DatabaseValue(this->m_value);
    }
    bool isNull() const override { return m_isNull; }
    bool isNullable() const override { return true; }

    // Storing the held value into a NULL column still changes it.
    void set(const T& value) override
    {
        if (m_isNull) {
            m_isNull = false;
            this->m_changed = true;
        }
        Value<T, Schema, Id>::set(value);
    }
    void setNull()
    {
        if (m_isNull)
            return;
        m_isNull = true;
        this->m_value = T();
        this->m_changed = true;
    }

private:
    bool m_isNull = true;
};

// A text column in which an empty text means "none": it is stored as NULL,
// so lookups by value never meet a row whose text is empty.
template <typename Schema, int Id>
class ValueTextNullWhenEmpty : public ValueNullable<std::string, Schema, Id>
{
public:
    int fromDatabaseValue(const DatabaseValue& value) override
    {
        if (const auto* text = std::get_if<std::string>(&value); text && text->empty()) {
            this->setNull();
            this->m_changed = false;
            return result::Ok;
        }
        return ValueNullable<std::string, Schema, Id>::fromDatabaseValue(value);
    }
    void set(const std::string& value) override
    {
        if (value.empty())
            this->setNull();
        else
            ValueNullable<std::string, Schema, Id>::set(value);
    }
};

// A key column: unassigned (and NULL) until something stores into it.
template <typename T, typename Schema, int Id>
class ValuePrimaryKey : public Value<T, Schema, Id>
{
public:
    int fromDatabaseValue(const DatabaseValue& value) override
    {
        m_unassigned = false;
        const int rc = Value<T, Schema, Id>::fromDatabaseValue(value);
        if (rc == result::Ok)
            m_nullKey = false;
        else if (librarian::isNull(value))
            m_nullKey = true; // a stored NULL key is no key, whatever was held before
        return rc;
    }
    bool isPrimaryKey() const override { return true; }
    bool unassignedFlag() const override { return m_unassigned; }
    // The row is to get a new key from the database when it is inserted.
    void unassign()
    {
        m_unassigned = true;
        m_nullKey = true;
    }
    bool isNull() const override { return m_nullKey; }
    void set(const T& value) override
    {
        m_unassigned = false;
        m_nullKey = false;
        Value<T, Schema, Id>::set(value);
    }

private:
    bool m_unassigned = true;
    bool m_nullKey = true;
};

// A key that is also a reference to another table's row (a copy's track, a
// category value's track): it is always written as the value it holds, since
// no maximum of this table could name the referenced row.
template <typename T, typename Schema, int Id>
class ValuePrimaryKeyForeignKey : public Value<T, Schema, Id>
{
public:
    bool isPrimaryKey() const override { return true; }
};

// A column that refers to a row of another table; what it refers to is in
// its registry entry, which the column classes read.
template <typename T, typename Schema, int Id>
using ValueForeignKey = Value<T, Schema, Id>;

// A column the free-text search looks into; nothing else differs.
template <typename X>
class SearchableValue : public X
{
public:
    bool isSearchable() const override { return true; }
};

// Adds one to a held number in its own alternative (int, long long, double,
// float); 94 and nothing changed for any other value.
int incrementValue(DatabaseValue& value);

// The text a value shows to the text search: decimal integers, 1 or 0 for a
// bool, a double with six significant digits, the bytes of a text or blob,
// and nothing for NULL.
std::string valueSearchText(const DatabaseValue& value);

// Writing and reading rows of one table through their column values, in
// column order. Table and column names come from the registry, never from
// outside input; values are always bound.
namespace rows
{
// The row inserter: writes one row object as a new row of `table`, naming
// every column that is not a category column. A lone unassigned key is left
// to the database and read back; any other key that waits for a value gets
// the column's stored maximum plus one, drawn again when the database
// reports a violated constraint, as long as the maximum moved meanwhile (92
// once it stops moving, or when two drawn keys meet the same maximum). 93 for
// a NULL key that is not waiting, 94 for a maximum that is no number.
// Category columns store themselves after the row. On success every changed
// flag is cleared and the keys hold their values. A failure before the row is
// written leaves the row object as it was; one while storing a category
// column leaves the table row written, so callers insert inside their
// transaction. The statement is cached per connection under (table, 0).
int insertRow(DatabaseConnectionInterface& connection, const std::string& table,
              const std::vector<AbstractValue*>& columns);
// The same, for the table of the first column that is not a category column.
int insertRow(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns);
// Whether a row equal to the given columns' values in every one of them is
// stored in their table.
int rowExists(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns, bool& exists);
// Inserts the row unless one equal in every column is stored (then 0 and
// nothing written).
int insertRowIfMissing(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& columns);
// UPDATE of the changed columns only, keyed by the row's (assigned) key;
// nothing is run when nothing changed. 87 for a row without a key.
int updateChangedColumns(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& values);
// Reads the row whose key equals the key value given in `values`; 9 when none.
int readRow(DatabaseConnectionInterface& connection, const std::vector<AbstractValue*>& values);
} // namespace rows
} // namespace librarian
