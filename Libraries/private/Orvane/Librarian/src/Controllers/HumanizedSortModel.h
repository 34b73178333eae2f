#pragma once

// A sorting proxy for QML lists that orders rows by their display text as a
// person reads it: digit runs compare by value (Track 2 before Track 10),
// letters by the rules of the default locale.
//
// Threads: main thread (QML). Ownership: QML's, or its creator's.

#include <QCollator>
#include <QSortFilterProxyModel>

class HumanizedSortModel : public QSortFilterProxyModel
{
public:
    explicit HumanizedSortModel(QObject* parent = nullptr);

protected:
    // Always the display text: the sort role chosen from QML does not apply.
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QCollator m_collator;
};
