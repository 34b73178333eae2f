#include "Orvane/QmlMidiDeviceObject.h"

#include "Rovuve/Translators/StringMapTranslator.h"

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
    refresh();
}

void QmlMidiDeviceObject::stateChanged(Property*)
{
    // The map may change on any thread; the observers are read by QML here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            refresh();
            emit assignmentsChanged();
        },
        Qt::AutoConnection);
}

QmlMidiDeviceObjectObserver* QmlMidiDeviceObject::getObjectObserver(const QString& path)
{
    if (QmlMidiDeviceObjectObserver* known = m_observers.value(path).data())
        return known;
    auto* observer = new QmlMidiDeviceObjectObserver(path, this);
    m_observers.insert(path, observer);
    refresh();
    return observer;
}

void QmlMidiDeviceObject::refresh()
{
    QHash<QString, QString> assigned;
    if (m_assignments) {
        if (const auto map = m_assignments->getTranslator<StringMapTranslator>()) {
            const int count = map->numEntries();
            for (int i = 0; i < count; ++i)
                assigned.insert(map->key(uint(i)), map->valueString(uint(i)));
        }
    }
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (QmlMidiDeviceObjectObserver* observer = it.value().data())
            observer->setAssignmentPath(assigned.value(it.key()));
}

void QmlMidiDeviceObjectObserver::setAssignmentPath(const QString& assignmentPath)
{
    if (m_assignmentPath == assignmentPath)
        return;
    m_assignmentPath = assignmentPath;
    emit assignmentPathChanged();
}
