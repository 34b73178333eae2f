#include "Rovuve/StateSharing/AdapterMessage.h"

#include <QBuffer>
#include <QDataStream>

namespace AdapterMessage {

namespace {

bool carriesValue(int32_t type)
{
    return type == eStateChanged || type == eSetState;
}

} // namespace

QByteArray encode(const Message& message)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out.setVersion(kStreamVersion);
    out << qint32(kMagic) << qint32(message.type) << message.path;
    if (carriesValue(message.type))
        out << message.value;
    else if (message.type == eRegister)
        out << qint32(message.interval);
    return bytes;
}

QByteArray encodeStateChanged(const QString& path, const QString& value)
{
    return encode(Message{eStateChanged, path, value, 0});
}

QByteArray encodeSetState(const QString& path, const QString& value)
{
    return encode(Message{eSetState, path, value, 0});
}

QByteArray encodeRegister(const QString& path, int32_t intervalMs)
{
    return encode(Message{eRegister, path, QString(), intervalMs});
}

QByteArray encodeUnregister(const QString& path)
{
    return encode(Message{eUnregister, path, QString()});
}

QVector<Message> decodePacket(const QByteArray& packet)
{
    QVector<Message> messages;
    QBuffer buffer;
    buffer.setData(packet);
    buffer.open(QIODevice::ReadOnly);
    while (!buffer.atEnd()) {
        // A fresh stream per message, starting where the last one ended.
        QDataStream in(&buffer);
        in.setVersion(kStreamVersion);
        Message message;
        qint32 magic = 0;
        in >> magic;
        if (in.status() != QDataStream::Ok) {
            messages.push_back(message); // fewer than 4 bytes left
            break;
        }
        if (magic != kMagic) {
            messages.push_back(message); // skip in steps of the magic
            continue;
        }
        qint32 type = eInvalid;
        // QDataStream checks every string length against the bytes left and
        // stops with ReadPastEnd instead of reading beyond the packet.
        in >> type >> message.path;
        if (carriesValue(type))
            in >> message.value;
        else if (type == eRegister)
            in >> message.interval;
        const bool known = type == eStateChanged || type == eSetState || type == eRegister || type == eUnregister;
        message.type = (in.status() == QDataStream::Ok && known) ? type : eInvalid;
        messages.push_back(message);
        if (in.status() != QDataStream::Ok)
            break; // the rest of the packet is not a message boundary we can trust
    }
    return messages;
}

const char* typeName(int32_t type)
{
    switch (type) {
    case eStateChanged:
        return "eStateChanged";
    case eSetState:
        return "eSetState";
    case eRegister:
        return "eRegister";
    case eUnregister:
        return "eUnregister";
    default:
        return "eInvalid";
    }
}

QString describe(const Message& message)
{
    QString text = QStringLiteral("AdapterMessage::Message(%1, \"%2\",").arg(QLatin1String(typeName(message.type)),
                                                                           message.path);
    if (carriesValue(message.type))
        text += QStringLiteral(" \"%1\"").arg(message.value);
    else if (message.type == eRegister)
        text += QStringLiteral(" %1ms").arg(message.interval);
    return text + QLatin1Char(')');
}

} // namespace AdapterMessage
