#include "Rovuve/StateMapQml/QObjProperty.h"

#include "Rovuve/StateMap/RedirectProperty.h"
#include "Rovuve/StateMapQml/StateMapQmlLogging.h"

#include "Rovuve/StateMap/StateMapLogging.h"

#include "Rovuve/StateMap/StateMap.h"
#include "Rovuve/StateMap/TranslatorFactory.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QQmlEngine>
#include <QThread>

namespace {

constexpr char kHandleCreatedByQml[] = "QObjProperty::QObjProperty may never be called!";

QString threadText()
{
    return QString::number(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

} // namespace

// --- QObjProperty -----------------------------------------------------------

QObjProperty::QObjProperty(QObject* parent)
    : QObject(parent)
{
    // Handles come only from the script roots. A controller script that
    // declares one itself gets a handle bound to nothing rather than ending
    // the program: scripts are outside input.
    qCWarning(lcStateMap, "%s", kHandleCreatedByQml);
}

QObjProperty::QObjProperty(kiv::refptr<Property> property, QObject* parent)
    : QObject(parent)
    , m_property(std::move(property))
{
    if (m_property)
        m_property->addObserver(forwarder());
}

QObjProperty::~QObjProperty()
{
    if (m_property)
        m_property->removeObserver(forwarder());
    m_translator.reset();
    m_property.reset();
}

Translator* QObjProperty::translator()
{
    if (!m_property)
        return nullptr;
    m_translator = m_property->getTranslator();
    return m_translator.get();
}

int QObjProperty::translatorType()
{
    return m_property ? m_property->stateType() : StateType::NoValue;
}

QString QObjProperty::path() const
{
    return m_property ? QString::fromStdString(m_property->path()) : QString();
}

QString QObjProperty::realPath() const
{
    if (!m_property)
        return QString();
    if (auto* redirect = dynamic_cast<RedirectProperty*>(m_property.get()))
        return QString::fromStdString(redirect->ownPath());
    return QString::fromStdString(m_property->path());
}

void QObjProperty::onTranslatorChanged(Property*, kiv::refptr<Translator>)
{
    emit translatorChanged();
}

// --- QObjColorProperty ------------------------------------------------------

QObjColorProperty::QObjColorProperty(QObject* parent)
    : QObjProperty(parent)
{
}

QObjColorProperty::QObjColorProperty(kiv::refptr<Property> property, QObject* parent)
    : QObjProperty(std::move(property), parent)
{
    updateColor();
}

QObjColorProperty::~QObjColorProperty() = default;

QColor QObjColorProperty::color() const
{
    std::lock_guard<std::mutex> guard(m_colorLock);
    return m_color;
}

void QObjColorProperty::updateColor()
{
    QColor next;
    const kiv::refptr<StringTranslator> text = property() ? property()->getTranslator<StringTranslator>()
                                                          : kiv::refptr<StringTranslator>();
    if (!text || text->type() != StateType::String) {
        next = QColor(Qt::red);
    } else {
        // Eight-digit texts are "#AARRGGBB" everywhere in the system, which
        // is Qt's own reading.
        next.setNamedColor(text->string());
    }
    std::lock_guard<std::mutex> guard(m_colorLock);
    m_color = next;
}

void QObjColorProperty::onStateChanged(Property*)
{
    updateColor();
    emit colorChanged();
}

void QObjColorProperty::writeColor(const QColor& next)
{
    {
        std::lock_guard<std::mutex> guard(m_colorLock);
        m_color = next;
    }
    emit colorChanged();
    if (!property())
        return;
    if (const kiv::refptr<StringTranslator> text = property()->getTranslator<StringTranslator>())
        text->setString(next.name());
}

void QObjColorProperty::setColor(const QColor& next)
{
    writeColor(next);
}

void QObjColorProperty::setRed(int red)
{
    QColor next = color();
    next.setRed(red);
    writeColor(next);
}

void QObjColorProperty::setGreen(int green)
{
    QColor next = color();
    next.setGreen(green);
    writeColor(next);
}

void QObjColorProperty::setBlue(int blue)
{
    QColor next = color();
    next.setBlue(blue);
    writeColor(next);
}

void QObjColorProperty::writeHsvComponent(int component, int value)
{
    QColor next = color();
    int hsv[4] = {0, 0, 0, 0};
    next.getHsv(&hsv[0], &hsv[1], &hsv[2], &hsv[3]);
    hsv[component] = value;
    next.setHsv(hsv[0], hsv[1], hsv[2], hsv[3]);
    writeColor(next);
}

void QObjColorProperty::setHue(int hue)
{
    writeHsvComponent(0, hue);
}

void QObjColorProperty::setSaturation(int saturation)
{
    writeHsvComponent(1, saturation);
}

void QObjColorProperty::setValue(int value)
{
    writeHsvComponent(2, value);
}

void QObjColorProperty::setAlpha(int alpha)
{
    writeHsvComponent(3, alpha);
}

// --- QThreadAwareProperty ---------------------------------------------------

QThreadAwareProperty::QThreadAwareProperty()
{
    qFatal("%s", qPrintable(QCoreApplication::translate("FatalWarning", "FATAL ERROR!!!")));
}

QThreadAwareProperty::QThreadAwareProperty(kiv::refptr<Property> property)
    : m_property(std::move(property))
{
    static const int translatorType =
        qRegisterMetaType<kiv::refptr<Translator>>("kiv::refptr<Translator>");
    (void)translatorType;
    if (m_property)
        m_property->addObserver(forwarder());
}

QThreadAwareProperty::~QThreadAwareProperty()
{
    if (m_property)
        m_property->removeObserver(forwarder());
    std::lock_guard<std::mutex> guard(m_translatorAccess);
    m_translator.reset();
}

kiv::refptr<Translator> QThreadAwareProperty::privateTranslator() const
{
    std::lock_guard<std::mutex> guard(m_translatorAccess);
    return m_translator;
}

Translator* QThreadAwareProperty::translator()
{
    if (QThread::currentThread() != thread())
        return nullptr;
    std::lock_guard<std::mutex> guard(m_translatorAccess);
    return m_translator.get();
}

int QThreadAwareProperty::translatorType()
{
    return m_property ? m_property->stateType() : 0;
}

QString QThreadAwareProperty::path() const
{
    return m_property ? QString::fromStdString(m_property->path()) : QString();
}

void QThreadAwareProperty::onTranslatorChanged(Property* notified, kiv::refptr<Translator>)
{
    m_pending.fetch_add(1);
    kiv::refptr<Property> owner(notified);
    if (auto* redirect = dynamic_cast<RedirectProperty*>(notified)) {
        // Writes of the private translator must reach the redirect's current
        // target, so that is its owner.
        if (redirect->stateMap()) {
            if (kiv::refptr<Property> target = redirect->target())
                owner = std::move(target);
        }
    }
    kiv::refptr<Translator> created;
    const int type = owner ? owner->stateType() : StateType::NoValue;
    if (type != StateType::NoValue && m_property) {
        if (const kiv::refptr<StateMap> map = m_property->stateMap()) {
            if (const kiv::refptr<TranslatorFactory> factory = map->factory()) {
                kiv::WeakCounter* link = owner->getWeakCounter();
                created = factory->createTranslator(link, type);
                link->release(); // the translator took its own hold
            }
        }
    }
    if (created) {
        created->replaceState(m_property->getState());
        created->moveToThread(thread());
    }
    if (QThread::currentThread() == thread()) {
        qCDebug(lcThreadAwareProperty) << "Calling changeTranslator";
        changeTranslator(created);
    } else {
        qCDebug(lcThreadAwareProperty) << "Invoking changeTranslator";
        QMetaObject::invokeMethod(this, "changeTranslator", Qt::QueuedConnection,
                                  Q_ARG(kiv::refptr<Translator>, created));
    }
}

void QThreadAwareProperty::changeTranslator(kiv::refptr<Translator> next)
{
    qCDebug(lcThreadAwareProperty).noquote() << "Changing Translator (" + threadText() + ")";
    if (next)
        QQmlEngine::setObjectOwnership(next.get(), QQmlEngine::CppOwnership);
    kiv::refptr<Translator> old;
    {
        std::lock_guard<std::mutex> guard(m_translatorAccess);
        old = std::exchange(m_translator, std::move(next));
    }
    m_pending.fetch_sub(1);
    emit translatorChanged();
    qCDebug(lcThreadAwareProperty).noquote() << "Done (" + threadText() + ")";
}

void QThreadAwareProperty::onStateChanged(Property* notified)
{
    const kiv::refptr<Translator> current = privateTranslator();
    if (!current || m_pending.load() != 0)
        return; // the replacement on its way carries the newest State
    current->replaceState(notified->getState());
    current->emitStateChanged();
}
