// The root item of an assignment file: every MIDI message of the controller
// reaches it on the script thread, and it hands the message to the input
// assignments declared anywhere below it (any item with the properties
// "type", "channel", "note"/"cc", ...) through their onNote/onCC functions.
//
// Threads: the controller's script thread only.
#pragma once

#include "Devices/kivMidiMessage.h"

#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>

#include <vector>

namespace kivAssignments::Midi
{
class MidiAssignmentItem : public QQuickItem
{
    Q_OBJECT

public:
    explicit MidiAssignmentItem(QQuickItem* parent = nullptr);
    ~MidiAssignmentItem() override;

    // How many assignments the last rebuild found (for tests and logs).
    int handlerCount() const { return int(m_handlers.size()); }

public slots:
    void midiIn(const kivMidiMessage& midiMessage);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    struct Handler
    {
        QMetaMethod method;
        QPointer<QObject> target;
        uint8_t type = 0;
        uint8_t channel = 0;
        uint8_t index = 0;
        uint8_t lsbController = 0;
        uint8_t lastMsb = 0;
        bool simple = false;
        bool normalize = false;
    };
    void rebuild();
    void collect(QQuickItem* item);

    bool m_rebuild = false;
    std::vector<Handler> m_handlers;
    std::vector<QMetaObject::Connection> m_connections;
};
} // namespace kivAssignments::Midi
