#pragma once

#include "Rovuve/StateMap/Property.h"

#include "kivUtils/Refcounted.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QmlMidiDeviceObjectObserver;

// The QML view of one controller's simple assignments. GUI thread; the script root
// keeps one per known controller (counted) and observes nothing itself: the object
// observes "/Client/Assignments/<name>/Assignment/SimpleAssignments", a string map
// from user-interface object paths to the assignment paths recorded for them.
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
    // One observer per path, made on the first call and kept as a child.
    QmlMidiDeviceObjectObserver* getObjectObserver(const QString& path);

signals:
    void assignmentsChanged();

protected:
    // Sets every observer's assignment path from the watched map.
    virtual void refresh();

private:
    QString m_name;
    kiv::refptr<Property> m_assignments;
    QHash<QString, QPointer<QmlMidiDeviceObjectObserver>> m_observers;
};

// Watches one path of a controller's assignments for QML.
class QmlMidiDeviceObjectObserver : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool isAssigned READ isAssigned NOTIFY assignmentPathChanged)
    Q_PROPERTY(QString assignmentPath READ assignmentPath NOTIFY assignmentPathChanged)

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
    const QString& assignmentPath() const { return m_assignmentPath; }
    bool isAssigned() const { return !m_assignmentPath.isEmpty(); }
    void setAssignmentPath(const QString& assignmentPath);

signals:
    void assignmentPathChanged();

private:
    QString m_path;
    QString m_assignmentPath;
};
