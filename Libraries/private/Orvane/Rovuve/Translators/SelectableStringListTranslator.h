#pragma once

// A string list whose entries can in addition be selected several at a time
// (check-box lists such as the preference lists). Keeps everything of the
// list translator and adds a selection bitmap and selectionCanBeEmpty.
//
// Payload (code 5): the list payload with an extension area at 48:
// u8 selectionCanBeEmpty, 3 reserved bytes, i32 selectionOffset (56), then
// ceil(count / 8) bitmap bytes (bit k of byte j: entry 8j + k is selected).
//
// Threads, ownership and never: as StringListTranslator; the bitmap is read
// only inside the extension area.

#include "Rovuve/Translators/StringListTranslator.h"

#include <QList>

class SelectableStringListTranslator : public StringListTranslator
{
    Q_OBJECT
    Q_PROPERTY(QList<int> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QStringList selectedEntries READ selectedEntries NOTIFY selectionChanged)
    Q_PROPERTY(bool selectionCanBeEmpty READ selectionCanBeEmpty WRITE setSelectionCanBeEmpty NOTIFY
                   selectionCanBeEmptyChanged)

public:
    static constexpr int kCanBeEmptyOffset = 48;
    static constexpr int kSelectionOffsetOffset = 52;
    static constexpr int kBitmapOffset = 56;
    static constexpr int32_t kSelectionRequest = 1053;
    static constexpr int32_t kCanBeEmptyRequest = 1054;

    explicit SelectableStringListTranslator(kiv::WeakCounter* owner);

    // A type-5 State of the given entries, index and selection.
    static State makeState(const QStringList& entries, int32_t index, const QList<int>& selection,
                           bool selectionCanBeEmpty);
    static int bitmapBytes(int32_t count) { return count <= 0 ? 0 : (count + 7) / 8; }

    QList<int> selection();
    QStringList selectedEntries();
    bool selectionCanBeEmpty();
    void setSelection(const QList<int>& list);
    void setSelectionCanBeEmpty(bool canBeEmpty);

    bool isListType(const State& state) override;
    State applyRequest(const State& current, const State& request) override;
    void emitStateChanged() override;

signals:
    void selectionChanged();
    void selectionCanBeEmptyChanged();

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;

protected:
    // Also the bitmap must lie inside the extension area.
    bool acceptsState(const State& state) override;

private:
    static QList<int> selectionOf(const State& state);
};
