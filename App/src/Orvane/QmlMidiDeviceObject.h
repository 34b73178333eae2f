#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QObject>
#include <QString>

// The QML view of one controller's simple assignments. GUI thread; the script root
// keeps one per known controller (counted) and observes nothing itself: the object
// observes "/Client/Assignments/<name>/Assignment/SimpleAssignments".
class QmlMidiDeviceObject : public QObject, public Property::Observer, public kiv::refcounted
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    explicit QmlMidiDeviceObject(QObject* parent = nullptr);
    explicit QmlMidiDeviceObject(const QString& name, QObject* parent = nullptr);
    ~QmlMidiDeviceObject() override;

    const QString& name() const { return m_name; }
    void setAssignmentsProperty(const kiv::refptr<Property>& property);
    const kiv::refptr<Property>& assignmentsProperty() const { return m_assignments; }

    void stateChanged(Property* property) override;

public slots:
    QObject* getObjectObserver(const QString& path);

signals:
    void assignmentsChanged();

private:
    QString m_name;
    kiv::refptr<Property> m_assignments;
};

// Watches one path of a controller's assignments for QML.
class QmlMidiDeviceObjectObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)

public:
    explicit QmlMidiDeviceObjectObserver(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    QmlMidiDeviceObjectObserver(const QString& path, QObject* parent)
        : QObject(parent)
        , m_path(path)
    {
    }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};
