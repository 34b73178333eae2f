#pragma once

#include "Librarian/src/Columns/ColumnValue.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

namespace librarian
{
class DatabaseConnectionInterface;

// Where each column value of a row class sits, in column order: one entry per
// column member, built once per class. Its size is the row's column count.
template <class Row>
using ColumnPositions = std::vector<AbstractValue* (*)(Row&)>;

template <class Row, auto Member>
AbstractValue* columnAt(Row& row)
{
    return &(row.*Member);
}

// The position table of the members given, in that order:
// `return columnPositionsOf<Track, &Track::id, &Track::title>();`
template <class Row, auto... Members>
const ColumnPositions<Row>& columnPositionsOf()
{
    static const ColumnPositions<Row> positions{&columnAt<Row, Members>...};
    return positions;
}

// The walk over the column values of one row object, in column order. It
// does not own the row; a row of a const object yields const columns.
template <class Row>
class ValueIterator
{
    using Plain = std::remove_const_t<Row>;

public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = AbstractValue;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<std::is_const_v<Row>, const AbstractValue&, AbstractValue&>;
    using pointer = std::conditional_t<std::is_const_v<Row>, const AbstractValue*, AbstractValue*>;

    ValueIterator() = default;
    explicit ValueIterator(Row* row, std::uint32_t position = 0)
        : m_row(row)
        , m_count(static_cast<std::uint32_t>(Plain::columnPositions().size()))
    {
        m_position = position < m_count ? position : m_count;
    }

    reference operator*() const { return *Plain::columnPositions()[m_position](const_cast<Plain&>(*m_row)); }
    pointer operator->() const { return &**this; }
    // Never steps past the end.
    ValueIterator& operator++()
    {
        if (m_position < m_count)
            ++m_position;
        return *this;
    }
    ValueIterator operator++(int)
    {
        ValueIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const ValueIterator& other) const
    {
        return m_row == other.m_row && m_position == other.m_position;
    }
    bool operator!=(const ValueIterator& other) const { return !(*this == other); }

    bool atEnd() const { return m_position >= m_count; }
    std::uint32_t position() const { return m_position; }
    std::uint32_t count() const { return m_count; }

private:
    Row* m_row = nullptr;
    std::uint32_t m_position = 0;
    std::uint32_t m_count = 0;
};

// The face every row class shows to code that handles rows of any table.
class MappingClassBase
{
public:
    virtual ~MappingClassBase() = default;
    // The table the row class maps.
    virtual const std::string& rowTableName() const = 0;
    // Writes the row as a new table row; 0 on success, else a result code.
    virtual int insert(DatabaseConnectionInterface& connection) = 0;
    // The column values in column order.
    virtual std::vector<AbstractValue*> columns() = 0;

protected:
    MappingClassBase() = default;
    MappingClassBase(const MappingClassBase&) = default;
    MappingClassBase& operator=(const MappingClassBase&) = default;
};

// The base of every row class, over the row class itself. A row class holds
// one column value member per column and names them, in column order, in
// its static `columnPositions()`; it names its table in a static
// `tableName()`. Everything that treats all columns alike walks them
// through `begin()`.
//
// A row and its column values belong to the thread that holds the row; the
// base takes no lock.
template <class Row>
class MappingClass : public MappingClassBase
{
public:
    ValueIterator<Row> begin() { return ValueIterator<Row>(self()); }
    ValueIterator<const Row> begin() const { return ValueIterator<const Row>(self()); }
    ValueIterator<Row> end() { return ValueIterator<Row>(self(), columnCount()); }
    ValueIterator<const Row> end() const { return ValueIterator<const Row>(self(), columnCount()); }

    static std::uint32_t columnCount() { return static_cast<std::uint32_t>(Row::columnPositions().size()); }

    const std::string& rowTableName() const override { return Row::tableName(); }

    std::vector<AbstractValue*> columns() override
    {
        std::vector<AbstractValue*> values;
        values.reserve(columnCount());
        for (AbstractValue& value : *this)
            values.push_back(&value);
        return values;
    }

    // The row inserter on this row (see rows::insertRow).
    int insert(DatabaseConnectionInterface& connection) override
    {
        return rows::insertRow(connection, Row::tableName(), columns());
    }

    // Whether a row equal to this one in every column is stored.
    int exists(DatabaseConnectionInterface& connection, bool& found)
    {
        return rows::rowExists(connection, columns(), found);
    }

    // 1 when some column changed since the row was last read or written, 0
    // otherwise; the walk stops at the first changed column. Callers write a
    // row only when it answers 1.
    int visitColumns() const
    {
        for (const AbstractValue& value : *this)
            if (value.isChanged())
                return 1;
        return 0;
    }

    void clearAllChanged()
    {
        for (AbstractValue& value : *this)
            value.clearChanged();
    }

protected:
    MappingClass() = default;
    MappingClass(const MappingClass&) = default;
    MappingClass& operator=(const MappingClass&) = default;

private:
    Row* self() { return static_cast<Row*>(this); }
    const Row* self() const { return static_cast<const Row*>(this); }
};
} // namespace librarian
