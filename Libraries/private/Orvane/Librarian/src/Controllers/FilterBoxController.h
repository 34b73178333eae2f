#pragma once

// The five filter boxes of the browser (Genre, Artist, Album, BPM, Key): each
// lists the distinct values of its column in the shown collection; choosing
// values narrows the collection to tracks that carry one of them, and the
// boxes after it are rebuilt from the narrowed collection, so that each only
// offers values that still occur. A BPM choice is widened by the BPM
// tolerance preference, a key choice by the compatible keys when the key
// compatibility preference asks for it.
//
// It runs no query itself: a change asks the collection controller to search
// again, and that copies the filter selection into its next query.
//
// Threads: main thread; collection hand-overs from other threads are posted
// to it. Ownership: kiv::refcounted StateNode under the library root; its box
// and selection models keep C++ ownership towards QML.

#include "Librarian/src/Controllers/CollectionControllers.h"
#include "Librarian/src/Controllers/FilterCriteriaModel.h"
#include "Librarian/src/Search/FilterValues.h"

#include "Rovuve/StateMap/StateNode.h"

#include <QItemSelectionModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlListProperty>

#include <memory>

class LibrarianCollectionController;

class FilterBoxController : public QObject, public StateNode
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<QAbstractItemModel> filterBoxModels READ filterBoxModels NOTIFY filterBoxModelsChanged)
    Q_PROPERTY(QQmlListProperty<QItemSelectionModel> filterBoxSelectionModels READ filterBoxSelectionModels NOTIFY
                   filterBoxSelectionModelsChanged)
    Q_PROPERTY(bool ignoreSelectionChange READ ignoreSelectionChange WRITE setIgnoreSelectionChange NOTIFY
                   ignoreSelectionChangeChanged)
    Q_PROPERTY(int currentFilterModelIndex READ currentFilterModelIndex NOTIFY currentFilterModelIndexChanged)
    Q_PROPERTY(bool isWaitingForFilterResult READ isWaitingForFilterResult NOTIFY isWaitingForFilterResultChanged)

public:
    // Box columns in box order, and the BPM tolerance of each preference entry.
    static const std::vector<int> kBoxColumns;
    static const std::vector<int> kBpmTolerances;
    static constexpr int kBpmColumn = 8;
    static constexpr int kKeyColumn = 4;
    static constexpr int kCompatibleKeysIndex = 1;

    // `parent` is the library root's node ("/Client/Librarian").
    FilterBoxController(StateNode* parent, kiv::refptr<StateMap> map, std::shared_ptr<librarian::Librarian> library,
                        LibrarianCollectionController* collectionController);
    ~FilterBoxController() override;

    QQmlListProperty<QAbstractItemModel> filterBoxModels();
    QQmlListProperty<QItemSelectionModel> filterBoxSelectionModels();
    FilterCriteriaModel* boxModel(int box) const;
    QItemSelectionModel* boxSelectionModel(int box) const;
    int boxCount() const { return m_models.size(); }

    bool ignoreSelectionChange() const { return m_ignoreSelectionChange; }
    void setIgnoreSelectionChange(bool ignore) { m_ignoreSelectionChange = ignore; }
    int currentFilterModelIndex() const { return m_currentFilterModelIndex; }
    bool isWaitingForFilterResult() const { return m_isWaitingForFilterResult; }
    // The lists controller keeps the flag raised until a new list arrives.
    void setWaitingForFilterResult(bool waiting);

    // What the next query of the collection controller filters by.
    const librarian::FilterValueSet& filterSelection() const { return m_filterSelection; }

    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE void onTrackCollectionComplete(LibrarianTrackCollectionPointer trackCollection);
    // Chooses the row of a box (by column) alone, as a user's tap does.
    Q_INVOKABLE void selectFilter(int column, int filterIndex);

    void stateChanged(Property* property) override;

signals:
    void modelChanged();
    void filterBoxModelsChanged();
    void filterBoxSelectionModelsChanged();
    void ignoreSelectionChangeChanged();
    void currentFilterModelIndexChanged();
    void isWaitingForFilterResultChanged();

private slots:
    void onFilterSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void onFilterCriteriaModelReset();

private:
    int selectedIndexOf(const kiv::refptr<Property>& property) const;
    void selectAllRow(int box, QItemSelectionModel::SelectionFlags flags);

    QPointer<LibrarianCollectionController> m_collectionController;
    std::shared_ptr<librarian::Librarian> m_library;
    LibrarianTrackCollectionPointer m_trackCollection;
    QList<QAbstractItemModel*> m_models;
    QList<QItemSelectionModel*> m_selectionModels;
    librarian::FilterValueSet m_filterSelection;
    kiv::refptr<Property> m_bpmTolerance;
    kiv::refptr<Property> m_keyCompatibility;
    kiv::refptr<Property> m_keyDisplayMode;
    kiv::refptr<Property> m_currentIndex;
    kiv::refptr<Property> m_openOrCloseCurrentIndex;
    int m_allItemIndex = 0;
    int m_keyNotation = 0;
    bool m_ignoreSelectionChange = false;
    int m_currentFilterModelIndex = -1;
    bool m_isWaitingForFilterResult = false;
};
