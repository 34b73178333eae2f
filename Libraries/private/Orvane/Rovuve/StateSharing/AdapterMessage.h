#pragma once

// The messages of the device-link service "StateMap": one message per packet
// when sending; a receiver reads messages from a packet one after another
// until it is used up. QDataStream format version 16 (Qt 5.4), big-endian:
// i32 magic, i32 type, QString path, then QString value (types 0 and 2001) or
// i32 interval in ms (type 2002).
//
// Threads: pure functions, any thread. Never: read past the packet: every
// length is checked against what is left, and a message cut short becomes
// Invalid.

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

namespace AdapterMessage {

constexpr int32_t kMagic = 0x736d6161;
constexpr int kMagicBytes = 4;
// The stream format of the service's peers (Qt 5.4's, numbered 16).
constexpr int kStreamVersion = 16;

enum Type : int32_t {
    eInvalid = -1,
    eStateChanged = 0,
    eSetState = 2001,
    eRegister = 2002,
    eUnregister = 2003,
};

struct Message
{
    int32_t type = eInvalid;
    QString path;
    QString value;
    int32_t interval = 0;
};

QByteArray encode(const Message& message);
QByteArray encodeStateChanged(const QString& path, const QString& value);
QByteArray encodeSetState(const QString& path, const QString& value);
QByteArray encodeRegister(const QString& path, int32_t intervalMs);
QByteArray encodeUnregister(const QString& path);

// Every message of the packet in order; malformed ones come out as eInvalid
// (a wrong magic consumes its 4 bytes, a message cut short ends the packet).
QVector<Message> decodePacket(const QByteArray& packet);

const char* typeName(int32_t type);
// "AdapterMessage::Message(eSetState, \"/path\", \"value\")" for the logs.
QString describe(const Message& message);

} // namespace AdapterMessage
