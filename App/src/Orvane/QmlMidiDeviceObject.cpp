#include "Orvane/QmlMidiDeviceObject.h"

QmlMidiDeviceObject::QmlMidiDeviceObject(QObject* parent)
    : QObject(parent)
{
}

QmlMidiDeviceObject::QmlMidiDeviceObject(const QString& name, QObject* parent)
    : QObject(parent)
    , m_name(name)
{
}

QmlMidiDeviceObject::~QmlMidiDeviceObject()
{
    if (m_assignments)
        m_assignments->removeObserver(this);
}

void QmlMidiDeviceObject::setAssignmentsProperty(const kiv::refptr<Property>& property)
{
    if (m_assignments)
        m_assignments->removeObserver(this);
    m_assignments = property;
    if (m_assignments)
        m_assignments->addObserver(this);
}

void QmlMidiDeviceObject::stateChanged(Property*)
{
    QMetaObject::invokeMethod(this, [this] { emit assignmentsChanged(); }, Qt::AutoConnection);
}

QObject* QmlMidiDeviceObject::getObjectObserver(const QString& path)
{
    return new QmlMidiDeviceObjectObserver(path, this);
}
