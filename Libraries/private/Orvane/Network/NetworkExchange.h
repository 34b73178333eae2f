#pragma once

#include "kivUtils/Refcounted.h"
#include <QAbstractListModel>
#include <QObject>
#include <QSharedPointer>

#include "Network/Host.h"

// The device link as QML sees it. Main thread.


namespace kivNetworkExchange
{
// The linked units, one row each.
class HostModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit HostModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
};
} // namespace kivNetworkExchange

namespace kivNetworkExchange
{
// The linked units that offer a given service.
class ServiceFilteredHostModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit ServiceFilteredHostModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}
    int rowCount(const QModelIndex& = QModelIndex()) const override { return 0; }
    QVariant data(const QModelIndex&, int) const override { return QVariant(); }
};
} // namespace kivNetworkExchange

// Tells whether the linked units run the same application version. Counted; the script
// root keeps a weak link.
class NetworkApplicationVersionObserver : public QObject, public kiv::refcounted
{
    Q_OBJECT

public:
    explicit NetworkApplicationVersionObserver(QObject* parent = nullptr) : QObject(parent) {}
};
