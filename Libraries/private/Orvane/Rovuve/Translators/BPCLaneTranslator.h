#pragma once
// One lane of a drum-deck step pattern (one drum sound): 128 steps held as one
// State (code 23, exactly 1024 bytes: per step an i32 on flag, > 0 plays, and
// an i32 MIDI velocity), with one QML Step object per step and the display
// widths of every step in straight and triplet grids.
//
// Threads: step reads and writes come from QML on the GUI thread;
// emitStateChanged runs where the property notifies. A step write copies a
// snapshot and applies the copy through the state map. The width arrays are
// written only by emitStateChanged and read without a lock.
// Ownership: the translator is held by its lane property and owns its 128
// steps (no QObject parent, C++ ownership for QML); each step points back at
// the lane property without counting it (the property owns the translator
// that owns the step).
// Never: write a lane that is not a 1024-byte code-23 State.
#include "Rovuve/StateMap/Translator.h"

#include <array>
#include <vector>

class BPCLaneTranslator;

class BPCStep : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY isOnChanged)
    Q_PROPERTY(int velocity READ velocity WRITE setVelocity NOTIFY velocityChanged)
    Q_PROPERTY(int stepLenToShowStraight READ stepLenToShowStraight NOTIFY stepLenToShowStraightChanged)
    Q_PROPERTY(int stepLenToShowTriplet READ stepLenToShowTriplet NOTIFY stepLenToShowTripletChanged)

public:
    BPCStep(int index, Property* lane);
    ~BPCStep() override;

    bool on();
    void setOn(bool on);
    int velocity();
    void setVelocity(int velocity);
    int stepLenToShowStraight();
    int stepLenToShowTriplet();
    int index() const { return m_index; }

    // Emits the signals of the values that differ from what was last read.
    void announce(bool on, int velocity, int straight, int triplet);

signals:
    void isOnChanged();
    void velocityChanged();
    void stepLenToShowStraightChanged();
    void stepLenToShowTripletChanged();

private:
    kiv::refptr<BPCLaneTranslator> lane() const;
    void write(int field, int32_t value, bool alsoVelocity);

    bool m_on = false;
    int m_index;
    int m_velocity = 0;
    int m_straight = 1;
    int m_triplet = 1;
    Property* m_lane;
};

class BPCLaneTranslator : public Translator
{
    Q_OBJECT

public:
    static constexpr int kSteps = 128;
    static constexpr int kStepBytes = 8;
    static constexpr int kPayloadBytes = kSteps * kStepBytes;
    static constexpr int kOnOffset = 0;
    static constexpr int kVelocityOffset = 4;
    static constexpr int kFullVelocity = 127;
    static constexpr int kStraightGroup = 8;
    static constexpr int kTripletGroup = 6;
    static constexpr int kTripletSteps = 96;

    explicit BPCLaneTranslator(kiv::WeakCounter* owner);
    ~BPCLaneTranslator() override;

    static bool isLane(const State& state);
    virtual QString getValueType() { return QStringLiteral("BPCLane"); }

    int straightLength(int index) const;
    int tripletLength(int index) const;

    void emitStateChanged() override;

public slots:
    void toJson(QJsonObject& json, State state) override;
    void fromJson(QJsonObject json) override;
    BPCStep* step(int index);

private:
    void computeLengths(const State& state);

    std::vector<BPCStep*> m_steps;
    std::array<int32_t, kSteps> m_straightLengths{};
    std::array<int32_t, kSteps> m_tripletLengths{};
};
