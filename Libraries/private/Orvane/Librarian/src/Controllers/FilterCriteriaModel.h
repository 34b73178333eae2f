#pragma once

// The list behind one filter box of the browser: the distinct values one
// column has in the shown collection, headed by "All" unless the unit is set
// up without it. A decorator per column says how a value is shown and which
// library value a chosen row stands for.
//
// Threads: main thread only. Ownership: the filter box controller creates
// and deletes it (C++ ownership towards QML).

#include "Librarian/src/Database/DatabaseValue.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

namespace librarian
{
class Librarian;
class TrackCollection;
} // namespace librarian

class FilterCriteriaModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(int allItemIndex READ allItemIndex NOTIFY allItemIndexChanged)
    Q_PROPERTY(int filteringCriteria READ filteringCriteria NOTIFY filteringCriteriaChanged)

public:
    // How one column's values look and what they stand for. `position` is
    // the value's index among the column's distinct values.
    class ValueDecorator
    {
    public:
        explicit ValueDecorator(QVariant label)
            : m_label(std::move(label))
        {
        }
        virtual ~ValueDecorator() = default;
        virtual QVariant display(const librarian::DatabaseValue* value) const = 0;
        virtual librarian::DatabaseValue filterValue(const librarian::DatabaseValue* value) const = 0;
        const QVariant& label() const { return m_label; }

    private:
        QVariant m_label;
    };

    // The column texts of the boxes' headers: 12 Genre, 1 Artist, 2 Album,
    // 8 BPM, 4 Key.
    static QString headerText(int column);
    static constexpr int kNoColumn = 35;

    FilterCriteriaModel(int column, std::shared_ptr<librarian::Librarian> library, int allItemIndex);
    ~FilterCriteriaModel() override;

    void setDecorator(std::unique_ptr<ValueDecorator> decorator);
    void setTrackCollection(std::shared_ptr<librarian::TrackCollection> collection);
    const std::shared_ptr<librarian::TrackCollection>& trackCollection() const { return m_collection; }
    // The column's distinct values in the bound collection.
    const std::vector<librarian::DatabaseValue>& values() const { return m_values; }

    int allItemIndex() const { return m_allItemIndex; }
    int filteringCriteria() const { return m_column; }

    // The library value a row stands for; null for the "All" row and rows
    // outside the model.
    librarian::DatabaseValue filterValueAt(int row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void allItemIndexChanged();
    void filteringCriteriaChanged(int column);

private:
    const librarian::DatabaseValue* valueAtRow(int row) const;

    std::shared_ptr<librarian::TrackCollection> m_collection;
    std::shared_ptr<librarian::Librarian> m_library;
    int m_column = kNoColumn;
    const int m_allItemIndex;
    std::unique_ptr<ValueDecorator> m_decorator;
    // A complete collection's distinct values do not change: copied once
    // per binding rather than at every request of a view.
    std::vector<librarian::DatabaseValue> m_values;
};

// Texts as they are; a missing value (or one that is no text) as the label.
class StringDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    using ValueDecorator::ValueDecorator;
    QVariant display(const librarian::DatabaseValue* value) const override;
    librarian::DatabaseValue filterValue(const librarian::DatabaseValue* value) const override;
};

// BPM values rounded to whole beats for the eye; the value itself to filter.
class DoubleDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    using ValueDecorator::ValueDecorator;
    QVariant display(const librarian::DatabaseValue* value) const override;
    librarian::DatabaseValue filterValue(const librarian::DatabaseValue* value) const override;
};

// Key numbers named in the key notation the user chose.
class KeyDecorator : public FilterCriteriaModel::ValueDecorator
{
public:
    KeyDecorator(QVariant label, std::function<int()> notation);
    QVariant display(const librarian::DatabaseValue* value) const override;
    librarian::DatabaseValue filterValue(const librarian::DatabaseValue* value) const override;

private:
    std::function<int()> m_notation;
};
