#pragma once

// The translator of every node's "<path>/children" property: the names of the
// node's children (child nodes and listed properties), each with an optional
// type string ("Node" for plain child nodes, none for properties), in
// insertion order. State code 6; the payload layout is ChildListPayload's.
//
// Threads: as every translator (any thread sends; created on the idle
// thread). Never written to state files: the nodes store their child order
// themselves, so toJson/fromJson end the program.

#include "Rovuve/StateMap/Translator.h"

#include <QByteArray>
#include <QStringList>

class ChildListTranslator : public Translator
{
    Q_OBJECT
    Q_PROPERTY(int numChildren READ numChildren NOTIFY numChildrenChanged)
    Q_PROPERTY(QStringList children READ childNames NOTIFY numChildrenChanged)
    Q_PROPERTY(int numEntries READ numChildren NOTIFY numChildrenChanged)
    Q_PROPERTY(QStringList entries READ childNames NOTIFY numChildrenChanged)

public:
    explicit ChildListTranslator(kiv::WeakCounter* owner);
    ~ChildListTranslator() override;

    // -1 (and a debug line) when the State is not a child list.
    int numChildren();
    // A copy of the name: a pointer into the snapshot would dangle as soon as
    // another thread replaced the list. Null for an index out of range.
    QByteArray childName(int index);
    QStringList childNames();
    // No duplicate check: callers check first (names in a list are unique).
    void addChild(const char* name, const char* type);
    void removeChild(const char* name);

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void numChildrenChanged();
    void childAdded(QString id);
    void childRemoved(QString id);

public slots:
    void removeChild(QString name);
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
};
