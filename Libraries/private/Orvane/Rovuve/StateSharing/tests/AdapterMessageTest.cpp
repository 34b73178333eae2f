#include "Rovuve/StateSharing/AdapterMessage.h"

#include <gtest/gtest.h>

#include <QDataStream>

#include <functional>

namespace {

using namespace AdapterMessage;

QByteArray raw(const std::function<void(QDataStream&)>& write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    write(out);
    return bytes;
}

TEST(AdapterMessageTest, MessagesRoundTripBackToBackWithTheirOwnFields)
{
    const Message sent[] = {
        {eStateChanged, "/Rovuve/Deck1/Play", "{\"type\":1}", 0},
        {eSetState, "/Rovuve/Deck2/Track/TrackUri", "{\"string\":\"x\",\"type\":8}", 0},
        {eRegister, "/Rovuve/DeckCount", QString(), -1},
        {eUnregister, "/Rovuve/DeckCount", QString(), 0},
    };
    QByteArray packet;
    for (const Message& message : sent)
        packet += encode(message);
    const QVector<Message> received = decodePacket(packet);
    ASSERT_EQ(received.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(received[i].type, sent[i].type);
        EXPECT_EQ(received[i].path, sent[i].path);
        EXPECT_EQ(received[i].value, sent[i].value);
        EXPECT_EQ(received[i].interval, sent[i].interval);
    }
    // A type 2003 message ends after its path; 2002 carries the interval.
    EXPECT_EQ(encodeUnregister("/a").size(), 4 + 4 + 4 + 2 * 2);
    EXPECT_EQ(encodeRegister("/a", -1).size(), 4 + 4 + 4 + 2 * 2 + 4);
    EXPECT_EQ(describe(received[2]), QStringLiteral("AdapterMessage::Message(eRegister, \"/Rovuve/DeckCount\", -1ms)"));
}

struct MalformedCase
{
    const char* name;
    QByteArray packet;
    QVector<int32_t> types; // what the receiver makes of it
};

TEST(AdapterMessageTest, MalformedPacketsYieldInvalidMessagesAndNeverReadPastTheEnd)
{
    const QByteArray good = encodeStateChanged("/p", "v");
    const MalformedCase cases[] = {
        // A wrong magic costs its 4 bytes; the next message is still found.
        {"garbage before a message", QByteArray("\x01\x02\x03\x04", 4) + good, {eInvalid, eStateChanged}},
        {"fewer bytes than a magic", QByteArray("\x73\x6d", 2), {eInvalid}},
        {"cut inside the path", good.left(good.size() - 4), {eInvalid}},
        {"string length past the packet",
         raw([](QDataStream& out) { out << qint32(kMagic) << qint32(eSetState) << quint32(0x7ffffff0); }),
         {eInvalid}},
        {"odd string byte count",
         raw([](QDataStream& out) { out << qint32(kMagic) << qint32(eUnregister) << quint32(3) << qint8(1); }),
         {eInvalid}},
        {"unknown type", raw([](QDataStream& out) { out << qint32(kMagic) << qint32(77) << QString("/p"); }),
         {eInvalid}},
        {"register without interval", raw([](QDataStream& out) { out << qint32(kMagic) << qint32(eRegister) << QString("/p"); }),
         {eInvalid}},
    };
    for (const MalformedCase& c : cases) {
        const QVector<Message> received = decodePacket(c.packet);
        QVector<int32_t> types;
        for (const Message& message : received)
            types << message.type;
        EXPECT_EQ(types, c.types) << c.name;
    }

    // A null path (byte count 0xFFFFFFFF) reads as an empty path.
    const QVector<Message> nullPath = decodePacket(
        raw([](QDataStream& out) { out << qint32(kMagic) << qint32(eUnregister) << quint32(0xffffffff); }));
    ASSERT_EQ(nullPath.size(), 1);
    EXPECT_EQ(nullPath[0].type, eUnregister);
    EXPECT_TRUE(nullPath[0].path.isEmpty());
}

} // namespace
