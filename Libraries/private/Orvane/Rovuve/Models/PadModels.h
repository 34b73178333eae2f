#pragma once

// A deck's eight performance pads in one pad mode, as a list of pad buttons
// bound to the deck's state-map properties through the mode's binding
// table; the modes whose pads start something (a pending loop-in, a held
// loop roll, the slicer) end it when the mode stops being current.
//
// GUI thread only; each pads model is owned by its deck model and owns its
// buttons as QObject children. The mode classes hold counted references to
// the translators they write on activation.

#include "Rovuve/Models/ButtonModel.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QQmlListProperty>

#include <array>
#include <string>
#include <vector>

class StateMap;

// The deck's pad modes, in the order the deck model holds its pads models.
enum class PerformancePadsMode : int
{
    Cue = 0,
    LoopRegion = 1,
    ManualLoop = 2,
    AutoLoop = 3,
    LoopRoll = 4,
    Slicer = 5,
    SlicerFixed = 6,
};

// One mode's bindings: per column a path pattern per pad ("%1" the deck
// number, empty for no binding in that column), or no column at all.
struct PadBindingTable
{
    using Column = std::array<std::string, 8>;
    const Column* action = nullptr;
    const Column* shiftAction = nullptr;
    const Column* state = nullptr;
    const Column* flash = nullptr;
    const Column* title = nullptr;
    const Column* barColor = nullptr;
    const Column* icon = nullptr;
    const Column* highlighted = nullptr;
    const Column* rejected = nullptr;
    int32_t indexOffset = 0;
    int32_t padCount = 0;

    static const PadBindingTable& forMode(PerformancePadsMode mode);
    // The pattern with "%1" replaced by the deck number (deck index + 1).
    static std::string path(const std::string& pattern, int deckIndex);
};

class PadsControlModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<PadButtonModel> padButtonList READ padButtonList NOTIFY padModelsChanged)

public:
    explicit PadsControlModel(QObject* parent = nullptr);
    ~PadsControlModel() override;

    QQmlListProperty<PadButtonModel> padButtonList();
    const std::vector<PadButtonModel*>& buttons() const { return m_buttons; }
    void createPadButtons(StateMap& map, int deckIndex, const PadBindingTable& table);

public slots:
    // Stores the deck's shift mode in every pad; nothing is emitted.
    void onDeckShiftModeChanged(bool shiftMode);
    virtual void onActivated() {}
    virtual void onDeactivated() {}

signals:
    void padModelsChanged();

private:
    static void append(QQmlListProperty<PadButtonModel>* list, PadButtonModel* button);
    static int count(QQmlListProperty<PadButtonModel>* list);
    static PadButtonModel* at(QQmlListProperty<PadButtonModel>* list, int index);
    static void clear(QQmlListProperty<PadButtonModel>* list);

    std::vector<PadButtonModel*> m_buttons;
};

class PadsControlModelCues : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelCues(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent = nullptr);
};

class PadsControlModelAutoLoops : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelAutoLoops(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent = nullptr);
};

class PadsControlModelLoopRegions : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelLoopRegions(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent = nullptr);
public slots:
    // Leaving the mode cancels a loop region in progress.
    void onDeactivated() override;
private:
    kiv::refptr<TwoStateTranslator> m_cancel;
};

class PadsControlModelManualLoops : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelManualLoops(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent = nullptr);
public slots:
    // Leaving the mode drops a pending loop-in point.
    void onDeactivated() override;
private:
    kiv::refptr<TwoStateTranslator> m_loopInState, m_deleteLoopIn;
};

class PadsControlModelLoopRoll : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelLoopRoll(StateMap& map, int deckIndex, const PadBindingTable& table, QObject* parent = nullptr);
public slots:
    // Leaving the mode releases held loop rolls, in pad order.
    void onDeactivated() override;
private:
    std::vector<kiv::refptr<TwoStateTranslator>> m_quickLoops;
};

class PadsControlModelSlicer : public PadsControlModel
{
    Q_OBJECT
public:
    PadsControlModelSlicer(StateMap& map, int deckIndex, const PadBindingTable& table, bool fixed,
                           QObject* parent = nullptr);
    bool fixed() const { return m_fixed; }
public slots:
    void onActivated() override;
    void onDeactivated() override;
private:
    bool m_fixed;
    kiv::refptr<TwoStateTranslator> m_active, m_fixedTranslator;
};
