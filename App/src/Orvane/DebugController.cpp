#include "Orvane/DebugController.h"

#include "Orvane/OrvanePaths.h"

#include "Rovuve/StateSharing/StateFiles.h"
#include "Rovuve/Translators/StringTranslator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>

Q_DECLARE_METATYPE(QLoggingCategory*)

namespace
{
std::atomic<DebugController*> gDebugController{nullptr};

const QtMsgType kSwitchOrder[] = {QtInfoMsg, QtDebugMsg, QtWarningMsg, QtCriticalMsg};

QJsonObject readJsonObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

DebugController::DebugController(kiv::refptr<StateMap> map, const QString& stateFile)
    : StateNode(nullptr, "Debug", map)
    , m_stateFile(stateFile.isEmpty() ? OrvanePaths::internalDrive() + QStringLiteral("/OrvaneDebugState.json")
                                      : stateFile)
{
    qRegisterMetaType<QLoggingCategory*>("QLoggingCategory*");
    gDebugController.store(this);
    // Installing calls the filter at once for every category that exists.
    m_previousFilter = QLoggingCategory::installFilter(&DebugController::filter);
    // The stored switches of those categories; they override the rules at once.
    StateDeSerializer restorer(map, QString::fromLatin1(kStateVersion));
    restorer.restore(readJsonObject(m_stateFile), QStringLiteral("Debug"), getPath() + "/");
}

DebugController::~DebugController()
{
    QLoggingCategory::installFilter(nullptr);
    gDebugController.store(nullptr);
    StateSerializer(stateMap()).writeFile(m_stateFile, {QStringLiteral("/Debug/")}, QString::fromLatin1(kStateVersion));
    m_categories.clear();
    m_properties.clear();
}

QString DebugController::switchesOf(const QLoggingCategory& category)
{
    QString text;
    for (QtMsgType type : kSwitchOrder)
        text += category.isEnabled(type) ? QLatin1Char('1') : QLatin1Char('0');
    return text;
}

void DebugController::filter(QLoggingCategory* category)
{
    DebugController* controller = gDebugController.load();
    if (!controller)
        return;
    if (controller->m_previousFilter)
        controller->m_previousFilter(category);
    if (QThread::currentThread() == controller->thread())
        controller->initCategory(category);
    else
        QMetaObject::invokeMethod(controller, "initCategory", Qt::QueuedConnection,
                                  Q_ARG(QLoggingCategory*, category));
}

void DebugController::initCategory(QLoggingCategory* category)
{
    const QString text = switchesOf(*category);
    const kiv::refptr<Property> property =
        createProperty(category->categoryName(), State::makeStringLiteral(text.toUtf8().constData()), Observe | Listed);
    if (!m_categories.contains(property.get()))
        m_properties.push_back(property);
    m_categories.insert(property.get(), category);
    apply(property.get(), category);
}

void DebugController::stateChanged(Property* property)
{
    const auto found = m_categories.constFind(property);
    if (found == m_categories.constEnd()) {
        m_properties.push_back(kiv::refptr<Property>(property));
        m_categories.insert(property, nullptr);
        return;
    }
    apply(property, found.value());
}

void DebugController::apply(Property* property, QLoggingCategory* category)
{
    const auto translator = property->getTranslator<StringTranslator>();
    if (!category || !translator)
        return;
    const QString text = translator->string();
    if (text.size() != 4)
        return;
    for (int i = 0; i < 4; ++i)
        category->setEnabled(kSwitchOrder[i], text.at(i) == QLatin1Char('1'));
}
