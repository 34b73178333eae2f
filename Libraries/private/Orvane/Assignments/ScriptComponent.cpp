#include "Assignments/ScriptComponent.h"

#include <QDebug>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSaveFile>

#include <deque>

namespace kivAssignments::Midi
{
ScriptComponent::ScriptComponent(QSharedPointer<QQmlEngine> engine) : m_engine(std::move(engine)) {}

ScriptComponent::~ScriptComponent()
{
    clear();
}

bool ScriptComponent::load(const QUrl& url)
{
    QString file = url.toLocalFile();
    if (file.isEmpty() && url.scheme() == QLatin1String("qrc"))
        file = QLatin1Char(':') + url.path();
    if (file.isEmpty())
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    return parse(QString::fromUtf8(in.readAll()));
}

bool ScriptComponent::parse(const QString& text)
{
    std::string error;
    if (!preprocessAssignmentQml(text.toUtf8().toStdString(), m_document, error)) {
        qWarning() << "p.parse failed";
        return false;
    }
    release();
    if (!create()) {
        qWarning() << "Creating components failed";
        return false;
    }
    return true;
}

QObject* ScriptComponent::create()
{
    if (!m_engine)
        return nullptr;
    // The printer carries the imports itself: adding them again here would
    // only shift every line number of the engine's errors.
    const QByteArray text = QByteArray::fromStdString(formatAssignmentQml(m_document));
    m_object.reset();
    m_component = std::make_unique<QQmlComponent>(m_engine.data());
    m_component->setData(text, QUrl());
    if (m_component->isReady()) {
        m_object.reset(m_component->create());
        if (m_object)
            QQmlEngine::setObjectOwnership(m_object.get(), QQmlEngine::CppOwnership);
        else
            m_component.reset();
        return m_object.get();
    }
    qWarning() << "Failed loading assignment:";
    std::deque<int> errorLines;
    for (const QQmlError& error : m_component->errors()) {
        qWarning() << "->" << error.toString();
        errorLines.push_back(error.line());
    }
    const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const int number = i + 1;
        if (!errorLines.empty() && errorLines.front() == number) {
            errorLines.pop_front();
            qCritical().noquote() << number << QStringLiteral("¦") << lines[i];
        } else {
            qWarning().noquote() << number << QStringLiteral("¦") << lines[i];
        }
    }
    qWarning() << "Error:" << m_component->errorString();
    m_component.reset();
    return nullptr;
}

bool ScriptComponent::save(const QUrl& url) const
{
    const QString file = url.toLocalFile();
    if (file.isEmpty())
        return false;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = QByteArray::fromStdString(formatAssignmentQml(m_document));
    return out.write(text) == text.size() && out.commit();
}

void ScriptComponent::release()
{
    m_object.reset();
    m_component.reset();
}

void ScriptComponent::clear()
{
    release();
    m_engine.reset();
}
} // namespace kivAssignments::Midi
