#include "Rovuve/StateMapQml/TranslatorListModels.h"

#include "Rovuve/Translators/ChildListTranslator.h"
#include "Rovuve/Translators/SelectableStringListTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "kivUtils/HandOff.h"

#include <QMetaObject>
#include <QThread>

StringListTranslatorPropertyModel::StringListTranslatorPropertyModel(QObject* parent)
    : QStringListModel(parent)
{
}

StringListTranslatorPropertyModel::~StringListTranslatorPropertyModel()
{
    if (m_stateProperty && m_property)
        m_property->removeObserver(forwarder());
    m_lastEntries.clear();
    m_property.reset();
}

void StringListTranslatorPropertyModel::setStateProperty(QObjProperty* handle)
{
    if (handle == m_stateProperty)
        return;
    if (m_stateProperty && m_property)
        m_property->removeObserver(forwarder());
    m_stateProperty = handle;
    if (handle) {
        m_property = handle->property();
        // Registration reports the current State at once, which fills the rows.
        if (m_property)
            m_property->addObserver(forwarder());
    }
    emit statePropertyChanged();
}

void StringListTranslatorPropertyModel::onStateChanged(Property* property)
{
    if (QThread::currentThread() == thread()) {
        update(property);
        return;
    }
    // Views read the rows on the model's thread: the rows change only there.
    QPointer<StringListTranslatorPropertyModel> self(this);
    kiv::refptr<Property> held(property);
    kiv::invokeQueued(this, [self, held]() {
        if (self)
            self->update(held.get());
    });
}

QStringList StringListTranslatorPropertyModel::currentEntries()
{
    Translator* translator = m_stateProperty ? m_stateProperty->translator() : nullptr;
    if (!translator)
        return {};
    if (auto* twoState = qobject_cast<TwoStateTranslator*>(translator))
        return twoState->entries();
    if (auto* list = qobject_cast<StringListTranslator*>(translator))
        return list->entries();
    if (auto* children = qobject_cast<ChildListTranslator*>(translator))
        return children->childNames();
    return {};
}

void StringListTranslatorPropertyModel::writeInsertedRow(int row, const QString& text)
{
    QStringListModel::setData(index(row, 0), text, Qt::EditRole);
}

void StringListTranslatorPropertyModel::update(Property* property)
{
    if (m_stateProperty) {
        if (property != m_property.get())
            return;
    } else if (property) {
        return;
    }
    const QStringList entries = m_stateProperty ? currentEntries() : QStringList();
    if (entries == m_lastEntries) {
        entriesUnchanged();
        return;
    }
    for (int i = 0; i < rowCount();) {
        if (!entries.contains(index(i, 0).data(Qt::DisplayRole).toString()))
            removeRows(i, 1);
        else
            ++i;
    }
    for (int j = 0; j < entries.size(); ++j) {
        if (m_lastEntries.contains(entries.at(j)))
            continue;
        const int row = std::min(j, rowCount());
        insertRows(row, 1);
        writeInsertedRow(row, entries.at(j));
    }
    m_lastEntries = entries;
}

SelectableStringListTranslatorPropertyModel::SelectableStringListTranslatorPropertyModel(QObject* parent)
    : StringListTranslatorPropertyModel(parent)
{
}

SelectableStringListTranslatorPropertyModel::~SelectableStringListTranslatorPropertyModel() = default;

kiv::refptr<SelectableStringListTranslator> SelectableStringListTranslatorPropertyModel::selectableTranslator() const
{
    Translator* translator = m_stateProperty ? m_stateProperty->translator() : nullptr;
    return kiv::refptr<SelectableStringListTranslator>(qobject_cast<SelectableStringListTranslator*>(translator));
}

QStringList SelectableStringListTranslatorPropertyModel::currentEntries()
{
    const kiv::refptr<SelectableStringListTranslator> translator = selectableTranslator();
    return translator ? translator->entries() : QStringList();
}

void SelectableStringListTranslatorPropertyModel::entriesUnchanged()
{
    // The selection may have changed: views read "selected" again.
    beginResetModel();
    endResetModel();
}

QHash<int, QByteArray> SelectableStringListTranslatorPropertyModel::roleNames() const
{
    QHash<int, QByteArray> names = QStringListModel::roleNames();
    names.insert(kSelectedRole, QByteArrayLiteral("selected"));
    return names;
}

QVariant SelectableStringListTranslatorPropertyModel::data(const QModelIndex& index, int role) const
{
    if (role != kSelectedRole)
        return QStringListModel::data(index, role);
    const kiv::refptr<SelectableStringListTranslator> translator = selectableTranslator();
    if (index.row() < 0 || index.row() >= rowCount() || !translator)
        return QVariant();
    return QVariant(translator->selection().contains(index.row()));
}

bool SelectableStringListTranslatorPropertyModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != kSelectedRole)
        return QStringListModel::setData(index, value, role);
    const kiv::refptr<SelectableStringListTranslator> translator = selectableTranslator();
    if (index.row() < 0 || index.row() >= rowCount() || !translator)
        return false;
    // Writing "selected" always adds the row; rows leave the selection only
    // through the translator's own selection property.
    QList<int> selection = translator->selection();
    selection.append(index.row());
    translator->setSelection(selection);
    return true;
}
