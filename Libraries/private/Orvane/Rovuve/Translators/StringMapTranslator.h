#pragma once

// An editable ordered table of key and value texts with one selected pair: a
// string list whose entries come in pairs (entry 2i the key of pair i, 2i + 1
// its value). QML edits it through its slots; the state files store it as an
// array of key/value objects with the selected key.
//
// Payload (code 25): the list payload with an 8-byte extension area:
// i32 maxEntries at 48 (−1: no maximum), 4 reserved bytes.
//
// Threads, ownership and never: as StringListTranslator. fromJson is a
// sequence of separate requests; readers may see the table grow pair by pair.

#include "Rovuve/Translators/StringListTranslator.h"

class StringMapTranslator : public StringListTranslator
{
    Q_OBJECT

public:
    static constexpr int kMaxEntriesOffset = 48;
    static constexpr int kExtraBytes = 8;
    static constexpr int32_t kAddRequest = 1049;
    static constexpr int32_t kKeyRequest = 1050;
    static constexpr int32_t kValueRequest = 1051;
    static constexpr int32_t kRemoveRequest = 1052;

    explicit StringMapTranslator(kiv::WeakCounter* owner);

    // An empty map (no pairs, index 0) with the given maximum number of pairs.
    static State makeState(int32_t maxEntries);

    using StringListTranslator::addEntry;
    using StringListTranslator::removeEntry;

    QString string() override;
    bool isListType(const State& state) override;
    int entryCount(const State& state) override;
    State applyRequest(const State& current, const State& request) override;

public slots:
    void addEntry();
    QString key(uint index);
    QString valueString(uint index);
    void setKey(uint idx, QString label);
    void setValueString(uint idx, QString stringState);
    void removeEntry(uint idx);
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

protected:
    bool acceptsState(const State& state) override;

private:
    QString entryText(uint index, int member);
    void sendPairText(int32_t code, uint pair, const QString& text);
};
