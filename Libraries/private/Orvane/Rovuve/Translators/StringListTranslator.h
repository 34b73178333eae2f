#pragma once

// Choice properties: an ordered list of texts with one selected entry, a
// default entry and an editable flag (settings pages, sort and filter choices,
// deck and mixer modes, device selections). Controller scripts step through
// the entries with incValue/decValue; engine and library code select by index
// or text. The selectable list (code 5) and the string map (code 25) derive
// from it and share its layout (StringListPayload).
//
// Payload (code 4): the controller header, count, defaultIndex, index,
// storedIndex, wrapAllowed, tableOffset, an extension area (empty here), the
// entry offset table and the NUL-terminated texts.
//
// Threads: writers on any thread (requests and complete States run through
// the state map on the caller's thread); readers take snapshots. Ownership:
// held by the Property through kiv::refptr, made by the factory. Never: trust
// a count, an offset or a terminator of a payload (a malformed list reads as
// an empty one).

#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/Translator.h"

#include <QStringList>

class StringListTranslator : public Translator, public ExternalControllerTranslator
{
    Q_OBJECT
    Q_INTERFACES(ExternalControllerTranslator)
    Q_PROPERTY(float value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(bool editable READ editable WRITE setEditable NOTIFY editableChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(int defaultIndex READ defaultIndex NOTIFY valueChanged)
    Q_PROPERTY(int numEntries READ numEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList entries READ entries WRITE setEntries NOTIFY stringChanged)
    Q_PROPERTY(QStringList translatedEntries READ translatedEntries NOTIFY stringChanged)
    Q_PROPERTY(QString string READ string WRITE setString NOTIFY stringChanged)
    Q_PROPERTY(QString translatedString READ translatedString NOTIFY stringChanged)
    Q_PROPERTY(int unnormalized READ index WRITE setIndex NOTIFY valueChanged)
    Q_PROPERTY(bool state READ stateOn WRITE setStateOn NOTIFY toggled)

public:
    static constexpr int32_t kIndexRequest = 1046;
    static constexpr int32_t kStoredIndexRequest = 1047;
    static constexpr int32_t kEditableRequest = 1048;

    explicit StringListTranslator(kiv::WeakCounter* owner);

    virtual int numEntries();
    float value() override;
    float defaultValue() override;
    void storeState() override;
    void restoreState() override;
    void catchSoftTakeover() override {}
    void releaseSoftTakeover() override {}
    QString getValueType() override { return QStringLiteral("DiscreteValue"); }
    virtual QString joinedEntries();
    virtual QStringList entries();
    virtual QStringList translatedEntries();
    virtual void setEntries(const QStringList& list);
    Q_INVOKABLE virtual void setQStringListWithIndex(QStringList newList, int index, int defaultIndex);
    int lastChangeType() override;
    bool flashing() override { return false; }
    void setFlashing(bool) override {}
    bool editable() override;
    void setEditable(bool editable) override;
    float getUnnormalized() override;
    void setShowSoft(bool) override {}
    void setSoftValue(float) override {}
    virtual void setStateOn(bool on);
    virtual bool stateOn();
    // The type test of the list kind (4 here, 5 and 25 in the subclasses).
    virtual bool isListType(const State& state);
    // Entries as the class counts them (the string map counts pairs).
    virtual int entryCount(const State& state);

    int index();
    int defaultIndex();
    void setIndex(int index);
    QString string() override;
    void setString(const QString& text);
    QString translatedString();
    void addEntry(const QString& text);
    bool removeEntry(const QString& text);
    // Text of the selected entry of a given State; empty when it has none.
    QString stringOfState(const State& state);

    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void valueChanged();
    void stringChanged();
    void flashChanged();
    void toggled();
    void editableChanged();

public slots:
    void setValueToDefault() override;
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    void incValue(float diff, float limit, float lowLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
    void decValue(float diff, float limit, float highLimit, bool roundRobin, bool unNormalized = false,
                  double timestamp = 0.0) override;
    void setValue(float value, uint takeOverType = 0, uint changeType = 0) override;

protected:
    // The list kind of this class with a well-formed payload.
    virtual bool acceptsState(const State& state);
    // The current State when it is a usable list of this kind, else an empty
    // State; a State of another kind is reported as a wrong type.
    State usableSnapshot();
    // The list requests (1046-1048) on a copy of an accepted State.
    State applyListRequest(const State& current, const State& request);
    void sendIndexRequest(int32_t index, int32_t takeOverType, int32_t changeType);
};
