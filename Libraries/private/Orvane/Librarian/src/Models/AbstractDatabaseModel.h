#pragma once
// The base of the library's tree-shaped item models (the lists of a drive,
// the streaming filters and playlists). A subclass builds a whole new tree
// away from the model and hands it back in a callback record; the base
// merges it into the shown tree item by item ("translation"), so views keep
// their selection, expansion and scroll position across reloads. Requests
// carry a generation number and a result older than the newest request is
// dropped.
//
// Threads: the tree, the role table and every signal belong to the main
// thread. Only updateModelStructure (and a subclass's own entry points) may
// be called elsewhere; they post themselves to the main thread.
// Ownership: the model owns its tree; a result tree belongs to its record.
#include "Orvane/Controller/Database/Jobs/AbstractDatabaseModelCallbackData.h"
#include "Orvane/Controller/Lists/ModelItem.h"

#include <QAbstractItemModel>
#include <QMetaMethod>
#include <QVariantMap>

#include <atomic>
#include <utility>
#include <vector>

class AbstractDatabaseModel : public QAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool fetchingContent READ fetchingContent NOTIFY fetchingContentChanged)

public:
    enum Roles
    {
        IdRole = 0,
        DisplayRole = 1,
        DevicePathRole = 2,
        SpecialFlagsRole = 3,
        ForceFolderRole = 4,
        FetchStatusRole = 5,
        UserRole = 6
    };
    Q_ENUM(Roles)

    AbstractDatabaseModel();
    ~AbstractDatabaseModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QMap<int, QVariant> itemData(const QModelIndex& index) const override;
    bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count, const QModelIndex& destinationParent,
                  int destinationChild) override;
    bool canFetchMore(const QModelIndex&) const override { return false; }
    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }

    bool fetchingContent() const { return m_fetchingContent; }
    int generation() const { return m_generation.load(); }

    Q_INVOKABLE QVariantMap getRoles(const QModelIndex& index) const;
    Q_INVOKABLE virtual bool canLazyLoadMore(const QModelIndex& parent) const;
    Q_INVOKABLE virtual bool isLazyLoading(const QModelIndex& parent) const;
    Q_INVOKABLE virtual Streaming::APIAction lastLazyLoadAction(const QModelIndex& parent) const;

    virtual bool hasData(const QModelIndex& index, int role) const;
    virtual QModelIndex findIndex(const QVariant& value, int role) const;
    virtual QModelIndex indexForPath(const QStringList& path) const;
    virtual bool isAncestorOf(const QModelIndex& ancestor, const QModelIndex& index) const;
    virtual bool siblingHasDisplay(const QModelIndex& index, const QString& name) const;
    virtual bool hasChildWithDisplay(const QModelIndex& parent, const QString& name) const;
    virtual bool hasChildWithValue(const QModelIndex& parent, int role, const QVariant& value) const;
    virtual bool hasChildWithValues(const QModelIndex& parent,
                                    const std::vector<std::pair<int, QVariant>>& criteria) const;
    virtual bool isUnderSameTopLevel(const QModelIndex& a, const QModelIndex& b) const;
    virtual QStringList pathOf(const QModelIndex& index, int role) const;
    virtual void removeItem(const QModelIndex& index);
    virtual void insertItem(const QModelIndex& parent, int row, const QMap<int, QVariant>& data);
    virtual void appendItems(const QModelIndex& parent, const QList<ModelItem*>& items);
    virtual void translateTo(ModelItem* newRoot);
    virtual void dumpItem(const ModelItem* item, const QString& indent) const;
    virtual void setLazyLoading(bool value, const QModelIndex& index);
    virtual void setLastLazyLoadAction(const Streaming::APIAction& action, const QModelIndex& index);
    // Compares the first value (the id) of two raw rows as text, ignoring case.
    virtual bool lessThan(const QVector<QVariant>& a, const QVector<QVariant>& b) const;
    virtual void reset();

signals:
    void modelStructureUpdated();
    void selectionRequested(QModelIndex modelIndex);
    void renameRequested(QModelIndex modelIndex);
    void fetchingContentChanged();
    void modelAboutToBeTranslated();
    void modelTranslated();
    void isLazyLoadingChanged();
    void canLazyLoadMoreChanged();
    void lastLazyLoadActionChanged();

public slots:
    virtual void onModelStructureUpdated(AbstractDatabaseModelCallbackData abstractDatabaseModelCallbackData);
    virtual void updateModelStructure(AbstractDatabaseModelCallbackData abstractDatabaseModelCallbackData);
    void updateModelStructure() { updateModelStructure(AbstractDatabaseModelCallbackData()); }

protected slots:
    // A subclass starts its load here, on the main thread, with the
    // generation already assigned.
    virtual void internalUpdateModelStructure(AbstractDatabaseModelCallbackData data) = 0;
    void internalUpdateModelStructure() { internalUpdateModelStructure(AbstractDatabaseModelCallbackData()); }

protected:
    // A subclass's constructor calls initRoleNames, which calls addRoleNames.
    virtual void initRoleNames() = 0;
    virtual void addRoleNames() = 0;
    virtual QModelIndex indexForPathFrom(ModelItem* item, QStringList path, int row) const;
    virtual void updateItem(const QModelIndex& index, const ModelItem* source);
    virtual void translate(const QStringList& path, const ModelItem* newItem, const QModelIndex& index);
    virtual ModelItem* itemFromIndex(const QModelIndex& index) const;
    virtual void resolveUpdateMethod();

    void setFetchingContent(bool on);

    ModelItem* m_rootItem = nullptr;
    QHash<int, QByteArray> m_roleNames;
    QMetaMethod m_updateMethod;
    std::atomic<int> m_generation{0};
    bool m_fetchingContent = false;
};

const QLoggingCategory& lcAbstractModelTranslate();
