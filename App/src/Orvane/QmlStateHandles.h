#pragma once

#include "Property.h"

#include <kivUtils/Refcounted.h>

#include <QColor>
#include <QObject>
#include <QString>

// QML handles of single state-map properties, as the script root hands them out.
//
// GUI thread: created by the script root (their QObject parent) and deleted with
// it. The property notifies on whatever thread set it; the handle forwards the
// change to its own thread before QML sees it. They hold the property strongly
// and are registered with it as observers through a weak link.
//
// These are the least the script root needs until the state map's own QML layer
// exists; that layer's QObjProperty replaces them.
class QObjProperty : public QObject, public Property::Observer, public kiv::refcounted
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(int stateType READ stateType NOTIFY stateChanged)
    Q_PROPERTY(QString string READ string NOTIFY stateChanged)

public:
    // A handle QML declares itself is bound to no property.
    explicit QObjProperty(QObject* parent = nullptr)
        : QObjProperty(kiv::refptr<Property>(), parent)
    {
    }
    QObjProperty(kiv::refptr<Property> property, QObject* parent);
    ~QObjProperty() override;

    QString path() const;
    int stateType() const;
    QString string() const;
    const kiv::refptr<Property>& property() const { return m_property; }

    void stateChanged(Property* property) override;

signals:
    void stateChanged();

protected:
    virtual void forwardStateChange() { emit stateChanged(); }

private:
    kiv::refptr<Property> m_property;
};

// A property handle that also shows the value as a colour.
class QObjColorProperty : public QObjProperty
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)

public:
    explicit QObjColorProperty(QObject* parent = nullptr)
        : QObjColorProperty(kiv::refptr<Property>(), parent)
    {
    }
    QObjColorProperty(kiv::refptr<Property> property, QObject* parent);

    QColor color() const { return m_color; }

    // "#rrggbbaa" reads as red, green, blue, alpha; anything else through Qt's
    // named-colour parsing.
    static QColor colorFromText(const QString& text);

signals:
    void colorChanged();

protected:
    void forwardStateChange() override;

private:
    QColor m_color;
};
