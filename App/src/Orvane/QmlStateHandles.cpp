#include "QmlStateHandles.h"

#include "Translator.h"

#include <QRegularExpression>

QObjProperty::QObjProperty(kiv::refptr<Property> property, QObject* parent)
    : QObject(parent)
    , m_property(std::move(property))
{
    if (m_property)
        m_property->addObserver(this);
}

QObjProperty::~QObjProperty()
{
    if (m_property)
        m_property->removeObserver(this);
}

QString QObjProperty::path() const
{
    return m_property ? QString::fromStdString(m_property->path()) : QString();
}

int QObjProperty::stateType() const
{
    return m_property ? m_property->translatorType() : -1;
}

QString QObjProperty::string() const
{
    if (!m_property)
        return QString();
    const kiv::refptr<Translator> translator = m_property->getTranslator();
    return translator ? translator->string() : QString();
}

void QObjProperty::stateChanged(Property*)
{
    // Any thread; QML only ever sees the change on the handle's own thread.
    QMetaObject::invokeMethod(this, [this] { forwardStateChange(); }, Qt::AutoConnection);
}

QObjColorProperty::QObjColorProperty(kiv::refptr<Property> property, QObject* parent)
    : QObjProperty(std::move(property), parent)
    , m_color(colorFromText(string()))
{
}

QColor QObjColorProperty::colorFromText(const QString& text)
{
    static const QRegularExpression rgba(QStringLiteral(
        "^#([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])([0-9a-fA-F][0-9a-fA-F])"));
    const QRegularExpressionMatch match = rgba.match(text);
    if (match.hasMatch() && text.size() == 9)
        return QColor(match.captured(1).toInt(nullptr, 16), match.captured(2).toInt(nullptr, 16),
                      match.captured(3).toInt(nullptr, 16), match.captured(4).toInt(nullptr, 16));
    return QColor(text);
}

void QObjColorProperty::forwardStateChange()
{
    const QColor color = colorFromText(string());
    if (color != m_color) {
        m_color = color;
        emit colorChanged();
    }
    QObjProperty::forwardStateChange();
}
