// One loaded controller script: its parsed tree, the component the engine
// built from the text printed from that tree, and the object made from it.
// The tree is what a save writes back, so a script edited in place (or read
// from a file that has gone since) is saved as it runs.
//
// Threads: made, used and destroyed on the script thread that owns the engine.
#pragma once

#include "Assignments/AssignmentSource.h"

#include <QSharedPointer>
#include <QString>
#include <QUrl>

#include <memory>

class QObject;
class QQmlComponent;
class QQmlEngine;

namespace kivAssignments::Midi
{
class ScriptComponent
{
public:
    explicit ScriptComponent(QSharedPointer<QQmlEngine> engine);
    ~ScriptComponent();
    ScriptComponent(const ScriptComponent&) = delete;
    ScriptComponent& operator=(const ScriptComponent&) = delete;

    // Reads a local file or a "qrc" resource and parses it; false when it
    // cannot be read, parsed or created.
    bool load(const QUrl& url);
    // Parses the text into the tree and creates the object from it. A text
    // that does not parse leaves the tree and the object as they were.
    bool parse(const QString& text);
    // Builds the object again from the tree; null when the engine rejects the
    // printed text (its errors are logged with the text, line by line).
    QObject* create();
    // Writes the tree to the URL's local file; the file is replaced only once
    // the whole text is written.
    bool save(const QUrl& url) const;
    // Drops the object, the component and the engine.
    void clear();

    QObject* object() const { return m_object.get(); }
    Serializer::Component& document() { return m_document; }
    const Serializer::Component& document() const { return m_document; }
    // Deletes the object and the component; the tree stays.
    void release();

private:
    Serializer::Component m_document;
    QSharedPointer<QQmlEngine> m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QObject> m_object;
};
} // namespace kivAssignments::Midi
