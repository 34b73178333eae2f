#include "Assignments/MidiAssignmentItem.h"

#include <gtest/gtest.h>

#include <QQuickItem>

using namespace kivAssignments::Midi;

namespace
{
// An input assignment as a script declares one: its properties are read by
// name, its handlers record what they were called with.
class TestAssignment : public QQuickItem
{
    Q_OBJECT

public:
    TestAssignment(QQuickItem* parent, QVariantMap properties) : QQuickItem(parent)
    {
        for (auto it = properties.begin(); it != properties.end(); ++it)
            setProperty(it.key().toUtf8().constData(), it.value());
    }
    Q_INVOKABLE QVariant onNote(QVariant channel, QVariant value, QVariant)
    {
        calls << QStringLiteral("note %1 %2").arg(channel.toString(), QString::number(value.toDouble(), 'g', 5));
        return {};
    }
    Q_INVOKABLE QVariant onCC(QVariant channel, QVariant value, QVariant)
    {
        calls << QStringLiteral("cc %1 %2").arg(channel.toString(), QString::number(value.toDouble(), 'g', 5));
        return {};
    }
    QStringList calls;
};

kivMidiMessage assignmentMessage(std::vector<uint8_t> bytes)
{
    kivMidiMessage m;
    m.bytes = std::move(bytes);
    return m;
}

QVariantMap noteAssignment(int channel, int index, bool normalize = false)
{
    return {{"type", 1}, {"channel", channel}, {"note", index}, {"normalizeValue", normalize}};
}

TEST(MidiAssignmentItem, MessagesReachTheMatchingAssignmentsAnywhereInTheTree)
{
    MidiAssignmentItem root;
    QQuickItem group(&root); // no "type": searched below
    TestAssignment noteC(&group, noteAssignment(2, 60));
    TestAssignment anyChannel(&root, noteAssignment(-1, 60, true));
    TestAssignment defaults(&root, {{"type", 1}, {"channel", -2}, {"note", -2}});
    TestAssignment cc(&root, {{"type", 2}, {"channel", 0}, {"cc", 7}});
    TestAssignment wide(&root, {{"type", 6}, {"channel", 0}, {"cc", 0x10}, {"lsbcc", 0x30}, {"normalizeValue", true}});
    TestAssignment broken(&root, {{"type", 1}, {"channel", "x"}});

    for (const auto& bytes : std::vector<std::vector<uint8_t>>{
             {0x92, 60, 100}, // channel 2 note on
             {0x95, 60, 0},   // velocity 0 is a release, on channel 5
             {0xB0, 7, 99},
             {0xB0, 0x10, 0x40}, // MSB: stored silently
             {0xB0, 0x30, 0x00}, // LSB: 8192 of 16383
             {0xE0, 0, 64},      // pitch bend reaches nobody
             {},
         })
        root.midiIn(assignmentMessage(bytes));

    EXPECT_EQ(root.handlerCount(), 5);
    EXPECT_EQ(noteC.calls, QStringList{"note 2 100"});
    EXPECT_EQ(anyChannel.calls, (QStringList{"note 2 0.7874", "note 5 0"}));
    EXPECT_TRUE(defaults.calls.isEmpty());
    EXPECT_EQ(cc.calls, QStringList{"cc 0 99"});
    EXPECT_EQ(wide.calls, QStringList{"cc 0 0.50003"});
}

TEST(MidiAssignmentItem, AnEnabledSimpleAssignmentKeepsTheMessage)
{
    MidiAssignmentItem root;
    QVariantMap simple = noteAssignment(0, 1);
    simple["isSimpleAssignment"] = true;
    TestAssignment first(&root, simple);
    TestAssignment second(&root, simple);
    TestAssignment general(&root, noteAssignment(-1, 1));
    root.midiIn(assignmentMessage({0x90, 1, 5}));
    EXPECT_EQ(first.calls.size() + second.calls.size(), 1);
    EXPECT_TRUE(general.calls.isEmpty());

    // Disabled, it lets the message pass on.
    first.setEnabled(false);
    second.setEnabled(false);
    root.midiIn(assignmentMessage({0x90, 1, 6}));
    EXPECT_EQ(first.calls.size() + second.calls.size(), 3);
    EXPECT_EQ(general.calls, QStringList{"note 0 6"});

    // An assignment added later is found at the next message.
    TestAssignment late(&root, noteAssignment(0, 2));
    root.midiIn(assignmentMessage({0x90, 2, 7}));
    EXPECT_EQ(late.calls, QStringList{"note 0 7"});
}
} // namespace

#include "MidiAssignmentItemTest.moc"
