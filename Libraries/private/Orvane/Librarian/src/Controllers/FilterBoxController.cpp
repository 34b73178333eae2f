#include "Librarian/src/Controllers/FilterBoxController.h"

#include "Librarian/src/Controllers/BrowserLogging.h"
#include "Librarian/src/Controllers/LibraryHelpers.h"

#include "Librarian/Librarian.h"
#include "Librarian/src/Search/TrackCollection.h"
#include "Rovuve/Translators/StringListTranslator.h"

#include <QQmlEngine>
#include <QThread>

#include <cmath>

const std::vector<int> FilterBoxController::kBoxColumns = {12, 1, 2, 8, 4};
const std::vector<int> FilterBoxController::kBpmTolerances = {0, 1, 2, 3, 5, 10, 15};

namespace
{
bool filterBoxConfigurationFlag(StateMap* map, const char* key)
{
    const QString value = StateMap::getPropertyString(map, std::string("/Configuration/") + key).toString();
    return !(value.isEmpty() || value == QLatin1String("0") ||
             value.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0);
}

bool sameFilterValue(const librarian::DatabaseValue& a, const librarian::DatabaseValue& b)
{
    return a.index() == b.index() && a == b;
}
} // namespace

FilterBoxController::FilterBoxController(StateNode* parent, kiv::refptr<StateMap> map,
                                         std::shared_ptr<librarian::Librarian> library,
                                         LibrarianCollectionController* collectionController)
    : StateNode(parent, "FilterBoxController", map)
    , m_collectionController(collectionController)
    , m_library(std::move(library))
{
    if (m_library)
        m_library->setFilterCategories(kBoxColumns);
    m_keyDisplayMode = map->getProperty("/Client/Preferences/Profile/Application/KeyDisplayMode");
    m_keyNotation = selectedIndexOf(m_keyDisplayMode);
    if (collectionController && collectionController->collectionModel()) {
        m_allItemIndex = filterBoxConfigurationFlag(map.get(), "Player") || filterBoxConfigurationFlag(map.get(), "Console") ? -1 : 0;
        for (const int column : kBoxColumns) {
            auto* model = new FilterCriteriaModel(column, m_library, m_allItemIndex);
            const QString label = QStringLiteral("No ") + FilterCriteriaModel::headerText(column);
            if (column == kBpmColumn)
                model->setDecorator(std::make_unique<DoubleDecorator>(label));
            else if (column == kKeyColumn)
                model->setDecorator(std::make_unique<KeyDecorator>(label, [this] { return m_keyNotation; }));
            else
                model->setDecorator(std::make_unique<StringDecorator>(label));
            QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
            m_models.append(model);
            auto* selection = new QItemSelectionModel(model);
            connect(selection, &QItemSelectionModel::selectionChanged, this,
                    &FilterBoxController::onFilterSelectionChanged);
            connect(model, &QAbstractItemModel::modelReset, this, &FilterBoxController::onFilterCriteriaModelReset);
            QQmlEngine::setObjectOwnership(selection, QQmlEngine::CppOwnership);
            m_selectionModels.append(selection);
            m_filterSelection[column];
        }
        connect(collectionController, &AbstractCollectionController::trackCollectionComplete, this, [this] {
            if (m_collectionController)
                onTrackCollectionComplete(m_collectionController->displayedCollection());
        });
    }
    m_currentIndex = createProperty("CurrentIndex", State::makeInteger(0, 0, 0), 0);
    m_openOrCloseCurrentIndex = createProperty("OpenOrCloseCurrentIndex", State::makeAction("", ""), 0);

    m_ignoreSelectionChange = true;
    m_bpmTolerance = map->getProperty("/Client/Preferences/Profile/Application/BpmTolerance");
    m_bpmTolerance->addObserver(this);
    m_keyCompatibility = map->getProperty("/Client/Preferences/Profile/Application/KeyCompatibility");
    m_keyCompatibility->addObserver(this);
    m_ignoreSelectionChange = false;
    m_keyDisplayMode->addObserver(this);
}

FilterBoxController::~FilterBoxController()
{
    for (QItemSelectionModel* selection : m_selectionModels)
        delete selection;
    for (QAbstractItemModel* model : m_models)
        delete model;
}

QQmlListProperty<QAbstractItemModel> FilterBoxController::filterBoxModels()
{
    return QQmlListProperty<QAbstractItemModel>(this, &m_models);
}

QQmlListProperty<QItemSelectionModel> FilterBoxController::filterBoxSelectionModels()
{
    return QQmlListProperty<QItemSelectionModel>(this, &m_selectionModels);
}

FilterCriteriaModel* FilterBoxController::boxModel(int box) const
{
    return box >= 0 && box < m_models.size() ? static_cast<FilterCriteriaModel*>(m_models[box]) : nullptr;
}

QItemSelectionModel* FilterBoxController::boxSelectionModel(int box) const
{
    return box >= 0 && box < m_selectionModels.size() ? m_selectionModels[box] : nullptr;
}

void FilterBoxController::setWaitingForFilterResult(bool waiting)
{
    if (m_isWaitingForFilterResult == waiting)
        return;
    m_isWaitingForFilterResult = waiting;
    emit isWaitingForFilterResultChanged();
}

int FilterBoxController::selectedIndexOf(const kiv::refptr<Property>& property) const
{
    const auto translator = property ? property->getTranslator<StringListTranslator>() : nullptr;
    return translator ? translator->index() : -1;
}

void FilterBoxController::selectAllRow(int box, QItemSelectionModel::SelectionFlags flags)
{
    QItemSelectionModel* selection = m_selectionModels[box];
    // Without an "All" row nothing chosen means all.
    if (m_allItemIndex < 0) {
        if (flags & QItemSelectionModel::Clear)
            selection->clearSelection();
        return;
    }
    selection->select(m_models[box]->index(m_allItemIndex, 0), flags);
}

void FilterBoxController::onFilterSelectionChanged(const QItemSelection&, const QItemSelection&)
{
    if (m_ignoreSelectionChange)
        return;
    auto* selection = qobject_cast<QItemSelectionModel*>(sender());
    const int box = m_selectionModels.indexOf(selection);
    if (box < 0)
        return;
    auto* model = boxModel(box);
    const int column = model->filteringCriteria();
    librarian::FilterValueSet copy = m_filterSelection;
    const int toleranceIndex = selectedIndexOf(m_bpmTolerance);
    const bool compatibleKeys = selectedIndexOf(m_keyCompatibility) == kCompatibleKeysIndex;

    librarian::clearFilterValues(copy, column);
    const QModelIndexList chosen = selection->selectedIndexes();
    const bool all = m_allItemIndex >= 0 && selection->isSelected(model->index(m_allItemIndex, 0));
    if (!all) {
        auto& set = copy[column];
        for (const QModelIndex& index : chosen) {
            const librarian::DatabaseValue value = model->filterValueAt(index.row());
            if (column == kBpmColumn && !librarian::isNull(value)) {
                const double* bpm = std::get_if<double>(&value);
                if (!bpm) {
                    qCWarning(lcBrowserDatabase()) << "Error on converting Variant to double (bpm)";
                    continue;
                }
                const long long rounded = static_cast<long long>(std::floor(*bpm + 0.5));
                const int tolerance = toleranceIndex >= 0 && toleranceIndex < int(kBpmTolerances.size())
                    ? kBpmTolerances[size_t(toleranceIndex)]
                    : 0;
                for (long long b = rounded - tolerance; b <= rounded + tolerance; ++b)
                    set.insert(librarian::DatabaseValue(double(b)));
            } else if (column == kKeyColumn && compatibleKeys && !librarian::isNull(value)) {
                set.insert(value);
                const int* key = std::get_if<int>(&value);
                if (!key) {
                    qCWarning(lcBrowserDatabase()) << "Error on converting Variant to int (key)";
                    continue;
                }
                for (const int compatible : browser::compatibleKeys(*key))
                    set.insert(librarian::DatabaseValue(compatible));
            } else {
                set.insert(value);
            }
        }
    }
    // The boxes after this one were built from the collection before this
    // choice: what was chosen there no longer holds.
    for (int later = box + 1; later < m_models.size(); ++later)
        librarian::clearFilterValues(copy, boxModel(later)->filteringCriteria());
    if (librarian::filterValuesEqual(copy, m_filterSelection))
        return;
    m_filterSelection = std::move(copy);
    if (!m_collectionController)
        return;
    setWaitingForFilterResult(true);
    m_currentFilterModelIndex = box;
    emit currentFilterModelIndexChanged();
    m_collectionController->search();
}

void FilterBoxController::onFilterCriteriaModelReset() {}

void FilterBoxController::onTrackCollectionComplete(LibrarianTrackCollectionPointer collection)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "onTrackCollectionComplete", Qt::QueuedConnection,
                                  Q_ARG(LibrarianTrackCollectionPointer, collection));
        return;
    }
    if (collection && collection->getTrackCount() > 0 && !collection->isComplete())
        return;
    m_trackCollection = collection;
    m_ignoreSelectionChange = true;
    const librarian::FilterValueSet criteria = collection ? collection->getFilterSelection() : librarian::FilterValueSet();
    bool filtered = false;
    for (const auto& [column, values] : criteria)
        filtered = filtered || !values.empty();
    const int first = filtered ? m_currentFilterModelIndex + 1 : 0;
    for (int box = std::max(first, 0); box < m_models.size(); ++box) {
        boxModel(box)->setTrackCollection(collection);
        librarian::clearFilterValues(m_filterSelection, boxModel(box)->filteringCriteria());
        selectAllRow(box, QItemSelectionModel::ClearAndSelect);
        if (m_allItemIndex >= 0)
            m_selectionModels[box]->setCurrentIndex(m_models[box]->index(m_allItemIndex, 0),
                                                    QItemSelectionModel::Select | QItemSelectionModel::Current);
    }
    for (int box = 0; box < first && box < m_models.size(); ++box) {
        auto* model = boxModel(box);
        const auto found = criteria.find(model->filteringCriteria());
        if (found == criteria.end())
            continue;
        QItemSelectionModel* selection = m_selectionModels[box];
        if (!found->second.empty())
            selection->clearSelection();
        bool any = false;
        for (const auto& value : found->second) {
            const auto& values = model->values();
            for (size_t i = 0; i < values.size(); ++i) {
                if (sameFilterValue(values[i], value)) {
                    selection->select(model->index(m_allItemIndex + 1 + int(i), 0), QItemSelectionModel::Select);
                    any = true;
                    break;
                }
            }
        }
        if (!any)
            selectAllRow(box, QItemSelectionModel::Select);
    }
    m_ignoreSelectionChange = false;
    setWaitingForFilterResult(false);
}

void FilterBoxController::resetFilters()
{
    m_ignoreSelectionChange = true;
    for (int box = 0; box < m_models.size(); ++box) {
        librarian::clearFilterValues(m_filterSelection, boxModel(box)->filteringCriteria());
        selectAllRow(box, QItemSelectionModel::ClearAndSelect);
    }
    m_currentFilterModelIndex = -1;
    emit currentFilterModelIndexChanged();
    m_ignoreSelectionChange = false;
}

void FilterBoxController::selectFilter(int column, int filterIndex)
{
    for (int box = 0; box < m_models.size(); ++box) {
        if (boxModel(box)->filteringCriteria() != column)
            continue;
        if (filterIndex < 0 || filterIndex >= m_models[box]->rowCount())
            return;
        m_selectionModels[box]->select(m_models[box]->index(filterIndex, 0), QItemSelectionModel::ClearAndSelect);
        return;
    }
}

void FilterBoxController::stateChanged(Property* property)
{
    if (property != m_keyDisplayMode.get())
        return;
    // The key box's views are told on the box's own thread.
    QMetaObject::invokeMethod(this, [this] {
        m_keyNotation = selectedIndexOf(m_keyDisplayMode);
        if (auto* keys = boxModel(int(kBoxColumns.size()) - 1); keys && keys->rowCount() > 0)
            emit keys->dataChanged(keys->index(0, 0), keys->index(keys->rowCount() - 1, 0));
    });
}
