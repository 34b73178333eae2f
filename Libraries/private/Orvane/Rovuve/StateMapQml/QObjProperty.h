#pragma once

// The QObjects through which QML reaches one Property of the state map.
//
// QObjProperty: hands out the property's own, shared Translator; QML reads and
// writes it on the thread of the engine that uses the handle. The handle only
// announces when the property gets another translator.
// QObjColorProperty: a QObjProperty over a string property that presents the
// text as a QColor and writes colour edits back as "#rrggbb".
// QThreadAwareProperty: for controller scripts on their own thread. It never
// hands out the shared translator: it keeps a private translator of the same
// kind on the handle's thread, copies every new State into it from whatever
// thread changed the property, and swaps it on the handle's thread when the
// property's translator is replaced.
//
// Ownership: handles are made and cached by the script roots; QML never
// creates them (the default constructors end the program).
// Never: hand QThreadAwareProperty's private translator to another thread.

#include "Rovuve/StateMapQml/QPropertyObserver.h"

#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/Translator.h"

#include "kivUtils/Refcounted.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

class QObjProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path NOTIFY translatorChanged)
    Q_PROPERTY(QString realPath READ realPath NOTIFY translatorChanged)

public:
    // Only reached when QML creates the type itself: warns and stays unbound.
    explicit QObjProperty(QObject* parent = nullptr);
    QObjProperty(kiv::refptr<Property> property, QObject* parent);
    ~QObjProperty() override;

    QString path() const;
    QString realPath() const;
    const kiv::refptr<Property>& property() const { return m_property; }

    void onTranslatorChanged(Property* property, kiv::refptr<Translator> translator) override;

public slots:
    Translator* translator();
    int translatorType();

signals:
    void translatorChanged();

private:
    kiv::refptr<Property> m_property;
    kiv::refptr<Translator> m_translator;
};

class QObjColorProperty : public QObjProperty
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(int red READ red WRITE setRed NOTIFY colorChanged)
    Q_PROPERTY(int green READ green WRITE setGreen NOTIFY colorChanged)
    Q_PROPERTY(int blue READ blue WRITE setBlue NOTIFY colorChanged)
    Q_PROPERTY(int hue READ hue WRITE setHue NOTIFY colorChanged)
    Q_PROPERTY(int saturation READ saturation WRITE setSaturation NOTIFY colorChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY colorChanged)
    Q_PROPERTY(int alpha READ alpha WRITE setAlpha NOTIFY colorChanged)

public:
    explicit QObjColorProperty(QObject* parent = nullptr);
    QObjColorProperty(kiv::refptr<Property> property, QObject* parent);
    ~QObjColorProperty() override;

    Q_INVOKABLE QColor getColor() const { return color(); }

    QColor color() const;
    int red() const { return color().red(); }
    int green() const { return color().green(); }
    int blue() const { return color().blue(); }
    int hue() const { return color().hsvHue(); }
    int saturation() const { return color().hsvSaturation(); }
    int value() const { return color().value(); }
    int alpha() const { return color().alpha(); }

    void setColor(const QColor& color);
    void setRed(int red);
    void setGreen(int green);
    void setBlue(int blue);
    void setHue(int hue);
    void setSaturation(int saturation);
    void setValue(int value);
    void setAlpha(int alpha);

    void updateColor();
    void onStateChanged(Property* property) override;

signals:
    void colorChanged();

private:
    void writeColor(const QColor& color);
    // One HSV component replaced: 0 hue, 1 saturation, 2 value, 3 alpha.
    void writeHsvComponent(int component, int value);

    mutable std::mutex m_colorLock; // written on notifying threads, read by QML
    QColor m_color;
};

class QThreadAwareProperty : public QObject, public QPropertyObserver
{
    Q_OBJECT
    Q_PROPERTY(Translator* translator READ translator NOTIFY translatorChanged)
    Q_PROPERTY(int translatorType READ translatorType NOTIFY translatorChanged)
    Q_PROPERTY(QString path READ path NOTIFY translatorChanged)

public:
    // Only reached when QML creates the type itself: warns and stays unbound.
    QThreadAwareProperty();
    explicit QThreadAwareProperty(kiv::refptr<Property> property);
    ~QThreadAwareProperty() override;

    QString path() const;
    const kiv::refptr<Property>& property() const { return m_property; }
    int pendingReplacements() const { return m_pending.load(); }

    void onTranslatorChanged(Property* property, kiv::refptr<Translator> translator) override;
    void onStateChanged(Property* property) override;

public slots:
    // Null when called from another thread than the handle's.
    Translator* translator();
    int translatorType();
    void changeTranslator(kiv::refptr<Translator> translator);

signals:
    void translatorChanged();

private:
    kiv::refptr<Translator> privateTranslator() const;

    kiv::refptr<Property> m_property;
    mutable std::mutex m_translatorAccess; // the field only, never held across calls
    kiv::refptr<Translator> m_translator;
    std::atomic<int32_t> m_pending{0};
};

Q_DECLARE_METATYPE(kiv::refptr<Translator>)
