#include "Rovuve/Translators/BPCLaneTranslator.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateMapLogging.h"

#include <QByteArray>
#include <QJsonValue>
#include <QQmlEngine>

#include <cstring>

// --- BPCStep ----------------------------------------------------------------

BPCStep::BPCStep(int index, Property* lane)
    : m_index(index)
    , m_lane(lane)
{}

BPCStep::~BPCStep() = default;

kiv::refptr<BPCLaneTranslator> BPCStep::lane() const
{
    return m_lane ? m_lane->getTranslator<BPCLaneTranslator>() : kiv::refptr<BPCLaneTranslator>();
}

bool BPCStep::on()
{
    const auto translator = lane();
    const State state = translator ? translator->stateSnapshot() : State();
    m_on = BPCLaneTranslator::isLane(state) && m_index >= 0 && m_index < BPCLaneTranslator::kSteps &&
           state.read<int32_t>(m_index * BPCLaneTranslator::kStepBytes + BPCLaneTranslator::kOnOffset) > 0;
    return m_on;
}

int BPCStep::velocity()
{
    const auto translator = lane();
    const State state = translator ? translator->stateSnapshot() : State();
    m_velocity = BPCLaneTranslator::isLane(state) && m_index >= 0 && m_index < BPCLaneTranslator::kSteps
                     ? state.read<int32_t>(m_index * BPCLaneTranslator::kStepBytes +
                                           BPCLaneTranslator::kVelocityOffset)
                     : 0;
    return m_velocity;
}

int BPCStep::stepLenToShowStraight()
{
    const auto translator = lane();
    m_straight = translator ? translator->straightLength(m_index) : 0;
    return m_straight;
}

int BPCStep::stepLenToShowTriplet()
{
    const auto translator = lane();
    m_triplet = translator ? translator->tripletLength(m_index) : 0;
    return m_triplet;
}

void BPCStep::write(int field, int32_t value, bool alsoVelocity)
{
    const auto translator = lane();
    if (!translator || m_index < 0 || m_index >= BPCLaneTranslator::kSteps)
        return;
    const State current = translator->stateSnapshot();
    if (!BPCLaneTranslator::isLane(current))
        return;
    State next = current.copyForWrite();
    const int base = m_index * BPCLaneTranslator::kStepBytes;
    next.write<int32_t>(base + field, value);
    if (alsoVelocity)
        next.write<int32_t>(base + BPCLaneTranslator::kVelocityOffset, BPCLaneTranslator::kFullVelocity);
    translator->setState(next);
}

void BPCStep::setOn(bool on)
{
    write(BPCLaneTranslator::kOnOffset, on ? 1 : 0, true);
}

void BPCStep::setVelocity(int velocity)
{
    write(BPCLaneTranslator::kVelocityOffset, velocity, false);
}

void BPCStep::announce(bool on, int velocity, int straight, int triplet)
{
    if (on != m_on)
        emit isOnChanged();
    if (velocity != m_velocity)
        emit velocityChanged();
    if (triplet != m_triplet)
        emit stepLenToShowTripletChanged();
    if (straight != m_straight)
        emit stepLenToShowStraightChanged();
}

// --- BPCLaneTranslator -----------------------------------------------------

BPCLaneTranslator::BPCLaneTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
    const kiv::refptr<Property> laneProperty = property();
    m_steps.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i)
        m_steps.push_back(new BPCStep(i, laneProperty.get()));
}

BPCLaneTranslator::~BPCLaneTranslator()
{
    for (BPCStep* step : m_steps)
        delete step;
}

bool BPCLaneTranslator::isLane(const State& state)
{
    return state.type == StateType::BPCLane && state.size == kPayloadBytes && state.data;
}

int BPCLaneTranslator::straightLength(int index) const
{
    return index >= 0 && index < kSteps ? m_straightLengths[size_t(index)] : 0;
}

int BPCLaneTranslator::tripletLength(int index) const
{
    return index >= 0 && index < kSteps ? m_tripletLengths[size_t(index)] : 0;
}

BPCStep* BPCLaneTranslator::step(int index)
{
    if (unsigned(index) >= unsigned(kSteps))
        return nullptr;
    const kiv::refptr<Property> laneProperty = property();
    if (!laneProperty || !laneProperty->getTranslator())
        return nullptr;
    BPCStep* s = m_steps[size_t(index)];
    QQmlEngine::setObjectOwnership(s, QQmlEngine::CppOwnership);
    return s;
}

// Each cell starts at a step and covers the steps up to the next one that is
// on; 0 marks a step that lies inside an earlier cell.
void BPCLaneTranslator::computeLengths(const State& state)
{
    const bool lane = isLane(state);
    auto isOn = [&](int i) { return lane && state.read<int32_t>(i * kStepBytes + kOnOffset) > 0; };

    for (int g = 0; g < kSteps; g += kStraightGroup) {
        bool s[kStraightGroup];
        for (int k = 0; k < kStraightGroup; ++k)
            s[k] = isOn(g + k);
        int32_t* L = &m_straightLengths[size_t(g)];
        L[0] = s[1] ? 1 : (s[2] || s[3]) ? 2 : (s[4] || s[5] || s[6] || s[7]) ? 4 : 8;
        L[2] = s[3] ? 1 : (s[1] || s[2]) ? 2 : 0;
        L[4] = s[5] ? 1 : (s[6] || s[7]) ? 2 : (s[1] || s[2] || s[3] || s[4]) ? 4 : 0;
        L[6] = s[7] ? 1 : (s[5] || s[6]) ? 2 : 0;
        for (int k : {1, 3, 5, 7})
            L[k] = s[k] ? 1 : 0;
    }
    for (int g = 0; g < kTripletSteps; g += kTripletGroup) {
        bool t[kTripletGroup];
        for (int k = 0; k < kTripletGroup; ++k)
            t[k] = isOn(g + k);
        int32_t* T = &m_tripletLengths[size_t(g)];
        T[0] = t[1] ? 1 : (t[2] || t[3] || t[4] || t[5]) ? 2 : 6;
        T[2] = t[3] ? 1 : (t[1] || t[2] || t[4] || t[5]) ? 2 : 0;
        T[4] = t[5] ? 1 : (t[1] || t[2] || t[3] || t[4]) ? 2 : 0;
        for (int k : {1, 3, 5})
            T[k] = t[k] ? 1 : 0;
    }
}

void BPCLaneTranslator::emitStateChanged()
{
    const State state = stateSnapshot();
    computeLengths(state);
    const bool lane = isLane(state);
    for (int i = 0; i < kSteps; ++i) {
        const bool on = lane && state.read<int32_t>(i * kStepBytes + kOnOffset) > 0;
        const int velocity = lane ? state.read<int32_t>(i * kStepBytes + kVelocityOffset) : 0;
        m_steps[size_t(i)]->announce(on, velocity, m_straightLengths[size_t(i)], m_tripletLengths[size_t(i)]);
    }
    // Deliberately no Translator::stateChanged: QML binds to the steps.
}

void BPCLaneTranslator::toJson(QJsonObject& json, State state)
{
    const QByteArray bytes =
        state.data ? QByteArray(reinterpret_cast<const char*>(state.bytes()), state.size) : QByteArray();
    json.insert(QStringLiteral("state"), QString::fromLatin1(bytes.toBase64()));
}

void BPCLaneTranslator::fromJson(QJsonObject json)
{
    const QByteArray bytes =
        QByteArray::fromBase64(json.value(QStringLiteral("state")).toString().toLatin1());
    const State current = stateSnapshot();
    if (current.type != StateType::BPCLane) {
        qCDebug(lcStateMapTranslator) << "BPCLane: Wrong Type";
        return;
    }
    if (bytes.size() != kPayloadBytes) {
        qCDebug(lcStateMapTranslator) << "BPCLane: Wrong Size";
        return;
    }
    State next = State::allocate(StateType::BPCLane, kPayloadBytes);
    std::memcpy(next.writable(), bytes.constData(), size_t(kPayloadBytes));
    setState(next);
}
