#include "Librarian/src/Controllers/FilterCriteriaModel.h"

#include "Librarian/src/Search/TrackCollection.h"
#include "Rovuve/TrackData/KeyNotation.h"

namespace
{
constexpr int kKeyCount = 24;

QString textOf(const librarian::DatabaseValue& value, bool& ok)
{
    ok = true;
    if (const auto* text = std::get_if<std::string>(&value))
        return QString::fromStdString(*text);
    if (const auto* number = std::get_if<int>(&value))
        return QString::number(*number);
    if (const auto* number = std::get_if<long long>(&value))
        return QString::number(*number);
    if (const auto* number = std::get_if<double>(&value))
        return QString::number(*number);
    if (const auto* number = std::get_if<float>(&value))
        return QString::number(double(*number));
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("1") : QStringLiteral("0");
    ok = false;
    return QString();
}
} // namespace

QString FilterCriteriaModel::headerText(int column)
{
    switch (column) {
    case 12:
        return QStringLiteral("Genre");
    case 2:
        return QStringLiteral("Album");
    case 1:
        return QStringLiteral("Artist");
    case 8:
        return QStringLiteral("BPM");
    case 4:
        return QStringLiteral("Key");
    default:
        return QString();
    }
}

FilterCriteriaModel::FilterCriteriaModel(int column, std::shared_ptr<librarian::Librarian> library, int allItemIndex)
    : m_library(std::move(library))
    , m_allItemIndex(allItemIndex)
{
    beginResetModel();
    m_column = column;
    endResetModel();
    emit filteringCriteriaChanged(column);
}

FilterCriteriaModel::~FilterCriteriaModel() = default;

void FilterCriteriaModel::setDecorator(std::unique_ptr<ValueDecorator> decorator)
{
    m_decorator = std::move(decorator);
}

void FilterCriteriaModel::setTrackCollection(std::shared_ptr<librarian::TrackCollection> collection)
{
    std::vector<librarian::DatabaseValue> values;
    if (collection) {
        const auto all = collection->getUniqueFilterValues();
        if (const auto it = all.find(m_column); it != all.end())
            values = it->second;
    }
    const int oldCount = rowCount();
    const int newCount = m_allItemIndex + 1 + int(values.size());
    if (newCount < oldCount) {
        beginRemoveRows(QModelIndex(), newCount, oldCount - 1);
        m_collection = std::move(collection);
        m_values = std::move(values);
        endRemoveRows();
    } else if (newCount > oldCount) {
        beginInsertRows(QModelIndex(), oldCount, newCount - 1);
        m_collection = std::move(collection);
        m_values = std::move(values);
        endInsertRows();
    } else {
        m_collection = std::move(collection);
        m_values = std::move(values);
    }
    // Every row both counts share may now stand for another value.
    const int shared = std::min(oldCount, newCount);
    if (shared > 0)
        emit dataChanged(index(0, 0), index(shared - 1, 0), {});
}

const librarian::DatabaseValue* FilterCriteriaModel::valueAtRow(int row) const
{
    const int position = row - m_allItemIndex - 1;
    if (position < 0 || position >= int(m_values.size()))
        return nullptr;
    return &m_values[size_t(position)];
}

librarian::DatabaseValue FilterCriteriaModel::filterValueAt(int row) const
{
    if (row < 0 || row >= rowCount() || row == m_allItemIndex || !m_collection)
        return librarian::NullValue();
    const librarian::DatabaseValue* value = valueAtRow(row);
    if (m_decorator)
        return m_decorator->filterValue(value);
    bool ok = false;
    const QString text = value ? textOf(*value, ok) : QString();
    return text.toStdString();
}

QModelIndex FilterCriteriaModel::index(int row, int column, const QModelIndex& parent) const
{
    return parent.isValid() ? QModelIndex() : createIndex(row, column);
}

QModelIndex FilterCriteriaModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int FilterCriteriaModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_allItemIndex + 1 + int(m_values.size());
}

int FilterCriteriaModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant FilterCriteriaModel::data(const QModelIndex& index, int) const
{
    const int row = index.row();
    if (row < 0 || row >= rowCount())
        return QVariant();
    if (row == m_allItemIndex)
        return QStringLiteral("All");
    if (!m_collection)
        return QVariant();
    const librarian::DatabaseValue* value = valueAtRow(row);
    if (m_decorator)
        return m_decorator->display(value);
    bool ok = false;
    const QString text = value ? textOf(*value, ok) : QString();
    return ok ? QVariant(text) : QVariant();
}

QVariant FilterCriteriaModel::headerData(int, Qt::Orientation, int) const
{
    return headerText(m_column);
}

QMap<int, QVariant> FilterCriteriaModel::itemData(const QModelIndex& index) const
{
    return {{Qt::DisplayRole, data(index, Qt::DisplayRole)}};
}

Qt::ItemFlags FilterCriteriaModel::flags(const QModelIndex&) const
{
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

bool FilterCriteriaModel::canFetchMore(const QModelIndex&) const
{
    return false;
}

QHash<int, QByteArray> FilterCriteriaModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

QVariant StringDecorator::display(const librarian::DatabaseValue* value) const
{
    bool ok = false;
    const QString text = value ? textOf(*value, ok) : QString();
    if (ok)
        return text;
    return text.isEmpty() ? label() : QVariant(text);
}

librarian::DatabaseValue StringDecorator::filterValue(const librarian::DatabaseValue* value) const
{
    bool ok = false;
    const QString text = value ? textOf(*value, ok) : QString();
    // A track without the text is chosen by the missing value.
    if (!value || librarian::isNull(*value))
        return librarian::NullValue();
    return (ok ? text : QString()).toStdString();
}

QVariant DoubleDecorator::display(const librarian::DatabaseValue* value) const
{
    const double* number = value ? std::get_if<double>(value) : nullptr;
    if (!number)
        return label();
    return QString::number(static_cast<long long>(*number + 0.5));
}

librarian::DatabaseValue DoubleDecorator::filterValue(const librarian::DatabaseValue* value) const
{
    const double* number = value ? std::get_if<double>(value) : nullptr;
    return number ? librarian::DatabaseValue(*number) : librarian::DatabaseValue(librarian::NullValue());
}

KeyDecorator::KeyDecorator(QVariant label, std::function<int()> notation)
    : ValueDecorator(std::move(label))
    , m_notation(std::move(notation))
{
}

QVariant KeyDecorator::display(const librarian::DatabaseValue* value) const
{
    const int* key = value ? std::get_if<int>(value) : nullptr;
    if (!key)
        return value && librarian::isNull(*value) ? label() : QVariant(QString());
    if (*key == -1)
        return label();
    const int notation = m_notation ? m_notation() : 0;
    if (*key < 0 || *key >= kKeyCount || notation == KeyNotation::kNoText)
        return QVariant(QString());
    return keyNameVariant(unsigned(*key), notation);
}

librarian::DatabaseValue KeyDecorator::filterValue(const librarian::DatabaseValue* value) const
{
    const int* key = value ? std::get_if<int>(value) : nullptr;
    return key ? librarian::DatabaseValue(*key) : librarian::DatabaseValue(librarian::NullValue());
}
