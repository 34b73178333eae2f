#pragma once

// Item models over a list property, for QML list views: rows that survive a
// change stay in place (views keep their delegates), vanished texts are
// removed and new texts inserted at their positions. The selectable model
// adds the role "selected" backed by a SelectableStringListTranslator.
//
// Threads: QML creates and uses the models on the GUI thread. A property may
// change on any thread; the update is always carried out on the model's own
// thread (a change from elsewhere is posted there), because views read the
// rows on that thread. Ownership: QML owns the model; the model holds its
// property and its observer forwarder.

#include "Rovuve/StateMapQml/QObjProperty.h"
#include "Rovuve/StateMapQml/QPropertyObserver.h"

#include "Rovuve/StateMap/Property.h"

#include <QPointer>
#include <QStringList>
#include <QStringListModel>

class SelectableStringListTranslator;

class StringListTranslatorPropertyModel : public QStringListModel, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* stateProperty READ stateProperty WRITE setStateProperty NOTIFY statePropertyChanged)

public:
    static constexpr int kSelectedRole = Qt::UserRole + 1;

    explicit StringListTranslatorPropertyModel(QObject* parent = nullptr);
    ~StringListTranslatorPropertyModel() override;

    QObjProperty* stateProperty() const { return m_stateProperty; }
    void setStateProperty(QObjProperty* handle);

    void onStateChanged(Property* property) override;
    void onTranslatorChanged(Property*, kiv::refptr<Translator>) override {}

signals:
    void statePropertyChanged();

protected:
    // The entries the rows follow; empty for a translator of another kind.
    virtual QStringList currentEntries();
    // An unchanged list: nothing here; the selectable model resets.
    virtual void entriesUnchanged() {}
    virtual void writeInsertedRow(int row, const QString& text);
    void update(Property* property);

    QPointer<QObjProperty> m_stateProperty;
    kiv::refptr<Property> m_property;
    QStringList m_lastEntries;
};

class SelectableStringListTranslatorPropertyModel : public StringListTranslatorPropertyModel
{
    Q_OBJECT

public:
    explicit SelectableStringListTranslatorPropertyModel(QObject* parent = nullptr);
    ~SelectableStringListTranslatorPropertyModel() override;

    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    kiv::refptr<SelectableStringListTranslator> selectableTranslator() const;

protected:
    QStringList currentEntries() override;
    void entriesUnchanged() override;
};
