#include "Librarian/src/Controllers/HumanizedSortModel.h"

HumanizedSortModel::HumanizedSortModel(QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_collator(QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale())
{
    // The C locale collates by code point and knows no numbers in texts.
    m_collator.setNumericMode(true);
    setSortRole(Qt::DisplayRole);
    setSortLocaleAware(true);
    sort(0, Qt::AscendingOrder);
}

bool HumanizedSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    const QString a = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString b = sourceModel()->data(right, Qt::DisplayRole).toString();
    return m_collator.compare(a, b) < 0;
}
