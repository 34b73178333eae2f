// A deck's play position for a controller script, current at the moment the
// script asks: the engine publishes timed segments into the lock-free ring of
// a state-map property ("/Private/Deck%1/MidiSamplePosition"), and update()
// drains them and interpolates within the segment that covers the present.
//
// Threads: the script thread only; the ring's other end is the audio thread.
// Only one item may drain one ring, or the two would take each other's
// segments. Owner: the script root that made it (its QObject parent); scripts
// release it through the root's destroyPositionItem.
#pragma once

#include "Rovuve/StateMap/Property.h"

#include <QObject>

#include <vector>

namespace kivAssignments::Midi
{
class PositionItem : public QObject
{
    Q_OBJECT

public:
    // As the engine writes it: six doubles in the machine's byte order.
    struct Segment
    {
        double position = 0;
        double positionEnd = 0;
        double slipPosition = 0;
        double slipPositionEnd = 0;
        double durationSeconds = 0;
        double startSeconds = 0; // monotonic raw clock
    };
    static_assert(sizeof(Segment) == 48, "the engine writes 48-byte segments");

    // A script that stops updating for a while skips the backlog rather than
    // replaying it.
    static constexpr size_t kMaxPendingSegments = 100;

    PositionItem(kiv::refptr<Property> property, QObject* parent);
    ~PositionItem() override;

    // update() at the given time on the monotonic raw clock.
    void updateAt(double nowSeconds);
    size_t pendingSegments() const { return m_pending.size(); }
    const kiv::refptr<Property>& property() const { return m_property; }

public slots:
    // The values of the last update; 0 before the first.
    float currentPosition() { return m_currentPosition; }
    float currentSlipPosition() { return m_currentSlipPosition; }
    void update();

private:
    void drainRing();
    void takeLastValues();

    kiv::refptr<Property> m_property;
    float m_currentPosition = 0;
    float m_currentSlipPosition = 0;
    double m_lastPosition = 0;
    double m_lastSlipPosition = 0;
    std::vector<Segment> m_pending;
    bool m_overflowed = false;
};
} // namespace kivAssignments::Midi
