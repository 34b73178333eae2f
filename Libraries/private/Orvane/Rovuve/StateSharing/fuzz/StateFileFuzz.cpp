// Fuzz target of the state files: the input is a file handed to
// loadStateFile, restored into a node whose listed properties cover the kinds
// with a file form and a child node, then restored once more as a one-shot
// restore of a subtree into another path.
#include "Rovuve/StateSharing/StateFiles.h"

#include "Rovuve/StateMap/StateNode.h"
#include "Rovuve/Translators/OrvaneTranslatorFactory.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

QString stateFileName;

// Names of the properties the seeds use: "T<type code>".
std::string propertyName(int type)
{
    return "T" + std::to_string(type);
}

// Listed properties of every kind with a default State, plus the kinds whose
// default is empty but whose payload may be empty as well.
void createProperties(StateNode& node, TranslatorFactory& factory)
{
    for (int type = 0; type <= StateType::LastValueKind; ++type) {
        if (!stateTypeHasJsonForm(type))
            continue;
        State initial = factory.defaultState(type);
        if (initial.type != type)
            initial = State::allocate(type, type == StateType::Double ? 8 : 0);
        node.createProperty(propertyName(type), initial, StateNode::Listed);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication application(*argc, *argv);
    // A refused file logs a line per input: formatted, but not printed.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static QTemporaryDir folder;
    stateFileName = folder.filePath(QStringLiteral("OrvaneGuiState.json"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QFile file(stateFileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return 0;
    }
    const kiv::refptr<TranslatorFactory> factory = kiv::makeRef<OrvaneTranslatorFactory>();
    const kiv::refptr<StateMap> map = kiv::makeRef<OrvaneStateMap>(factory);

    // The start-up path: properties look their stored values up as they are
    // made, then the node restores its children.
    loadStateFile(*map, QStringLiteral("1.0"), stateFileName);
    {
        const kiv::refptr<StateNode> client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
        createProperties(*client, *factory);
        const kiv::refptr<StateNode> deck = kiv::makeRef<StateNode>(client.get(), "Deck", map);
        deck->createProperty(propertyName(StateType::String), factory->defaultState(StateType::String),
                             StateNode::Listed);
        StateRestoreProgress progress;
        client->restoreState(1, &progress);
        map->releaseDeSerializer();
    }

    // The one-shot restore of a subtree (pads, presets).
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject()) {
        StateDeSerializer oneShot(map, QString());
        oneShot.restore(document.object(), QStringLiteral("Client"), "/Target/");
    }
    // What the map and its translators queued for later runs now, so that
    // nothing piles up from one input to the next.
    map->processDeferredNotifications();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
