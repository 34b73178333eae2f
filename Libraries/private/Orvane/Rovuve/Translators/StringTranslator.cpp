#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstring>

namespace {

constexpr int kStringFlagBytes = StringLayout::kFlagBytes;

struct StringFlags
{
    uint8_t sendUnchanged;
    uint8_t editable;
};

StringFlags stringFlagsOf(const State& state)
{
    return {state.read<uint8_t>(state.size - 2), state.read<uint8_t>(state.size - 1)};
}

// A new string-layout State: the text bytes, then the two flags as 0 or 1.
State makeStringLayout(int32_t type, const QByteArray& text, StringFlags flags)
{
    State state = State::allocate(type, text.size() + kStringFlagBytes);
    if (!text.isEmpty())
        std::memcpy(state.writable(), text.constData(), size_t(text.size()));
    state.writable()[text.size()] = flags.sendUnchanged ? 1 : 0;
    state.writable()[text.size() + 1] = flags.editable ? 1 : 0;
    return state;
}

// The same payload with the last byte (editable) changed.
State withEditableFlag(const State& state, bool editable)
{
    State next = state.copyForWrite();
    next.writable()[next.size - 1] = editable ? 1 : 0;
    return next;
}

} // namespace

// --- StringTranslator -------------------------------------------------------

StringTranslator::StringTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool StringTranslator::acceptsState(const State& state)
{
    return state.type == StateType::String && state.data && state.size >= kStringFlagBytes;
}

QByteArray StringTranslator::textBytesOf(const State& state)
{
    if (!state.data || state.size <= kStringFlagBytes)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(state.bytes()), state.size - kStringFlagBytes);
}

const char* StringTranslator::getValueType()
{
    return "DiscreteValue";
}

QString StringTranslator::text()
{
    return string();
}

QString StringTranslator::string()
{
    const State state = stateSnapshot();
    if (state.type != StateType::String) {
        reportWrongType("String");
        return QString();
    }
    return QString::fromUtf8(textBytesOf(state));
}

void StringTranslator::setString(const QString& text)
{
    const State current = stateSnapshot();
    if (current.type != StateType::String) {
        reportWrongType("String");
        return;
    }
    // A payload without its flag bytes counts as an empty, read-only text.
    const StringFlags flags = acceptsState(current) ? stringFlagsOf(current) : StringFlags{0, 0};
    if (text == QString::fromUtf8(textBytesOf(current))) {
        if (flags.sendUnchanged)
            setState(current);
        return;
    }
    setState(makeStringLayout(StateType::String, text.toUtf8(), flags));
}

void StringTranslator::setStringFromUtf8(const char* text)
{
    setString(text ? QString::fromUtf8(text) : QString());
}

bool StringTranslator::editable()
{
    const State state = stateSnapshot();
    if (state.type != StateType::String) {
        reportWrongType("String");
        return false;
    }
    return acceptsState(state) && stringFlagsOf(state).editable != 0;
}

void StringTranslator::setEditable(bool editable)
{
    const State current = stateSnapshot();
    if (current.type != StateType::String) {
        reportWrongType("String");
        return;
    }
    if (!acceptsState(current))
        return;
    setState(withEditableFlag(current, editable));
}

QString StringTranslator::translatedString()
{
    const QByteArray key = string().toUtf8();
    return QCoreApplication::translate("StringTranslator", "StateTranslator", key.constData(), 0);
}

bool StringTranslator::isExistingPath()
{
    return QDir(QDir::cleanPath(string())).exists();
}

bool StringTranslator::isExistingFile()
{
    return QFile::exists(string());
}

void StringTranslator::emitStateChanged()
{
    emit stringChanged();
    emit editableChanged();
    Translator::emitStateChanged();
}

void StringTranslator::toJson(QJsonObject& json, State state)
{
    json[QStringLiteral("string")] =
        state.type == StateType::String ? QString::fromUtf8(textBytesOf(state)) : QString();
}

void StringTranslator::fromJson(QJsonObject json)
{
    const QString text = json.value(QStringLiteral("string")).toString();
    if (text != string())
        setString(text);
}

// --- UrlTranslator ----------------------------------------------------------

UrlTranslator::UrlTranslator(kiv::WeakCounter* owner)
    : Translator(owner)
{
}

bool UrlTranslator::acceptsState(const State& state)
{
    return state.type == StateType::Url && state.data && state.size >= kStringFlagBytes;
}

const char* UrlTranslator::getValueType()
{
    return "DiscreteValue";
}

QString UrlTranslator::text()
{
    return string();
}

QUrl UrlTranslator::url()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Url) {
        reportWrongType("Url");
        return QUrl();
    }
    const QByteArray text = StringTranslator::textBytesOf(state);
    return text.isEmpty() ? QUrl() : QUrl(QString::fromUtf8(text), QUrl::TolerantMode);
}

QString UrlTranslator::string()
{
    return url().toString();
}

void UrlTranslator::setUrl(const QUrl& url)
{
    const State current = stateSnapshot();
    if (current.type != StateType::Url) {
        reportWrongType("Url");
        return;
    }
    const StringFlags flags = acceptsState(current) ? stringFlagsOf(current) : StringFlags{0, 0};
    const QByteArray text = StringTranslator::textBytesOf(current);
    const QUrl held = text.isEmpty() ? QUrl() : QUrl(QString::fromUtf8(text), QUrl::TolerantMode);
    if (url == held) {
        if (flags.sendUnchanged)
            setState(current);
        return;
    }
    setState(State::makeUrl(url, flags.sendUnchanged ? 1 : 0, flags.editable ? 1 : 0));
}

bool UrlTranslator::editable()
{
    const State state = stateSnapshot();
    if (state.type != StateType::Url) {
        reportWrongType("Url");
        return false;
    }
    return acceptsState(state) && stringFlagsOf(state).editable != 0;
}

void UrlTranslator::setEditable(bool editable)
{
    const State current = stateSnapshot();
    if (current.type != StateType::Url) {
        reportWrongType("Url");
        return;
    }
    if (!acceptsState(current))
        return;
    setState(withEditableFlag(current, editable));
}

bool UrlTranslator::isLocalFile()
{
    return url().isLocalFile();
}

void UrlTranslator::emitStateChanged()
{
    emit urlChanged();
    emit editableChanged();
    Translator::emitStateChanged();
}

void UrlTranslator::toJson(QJsonObject& json, State state)
{
    const QByteArray text = state.type == StateType::Url ? StringTranslator::textBytesOf(state) : QByteArray();
    json[QStringLiteral("url")] =
        text.isEmpty() ? QString() : QUrl(QString::fromUtf8(text), QUrl::TolerantMode).toString();
}

void UrlTranslator::fromJson(QJsonObject json)
{
    const QUrl url(json.value(QStringLiteral("url")).toString(), QUrl::TolerantMode);
    if (url != this->url())
        setUrl(url);
}
