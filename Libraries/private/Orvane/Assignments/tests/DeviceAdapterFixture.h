// The device adapter's tests share one controller with a fake input and
// output, its node under "/Client/Assignments" and its folders.
#pragma once

#include "Assignments/AssignmentSource.h"
#include "Assignments/DeviceAdapter.h"

#include "Devices/fake/FakeMidiDevices.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/testing/TestStateMap.h"
#include "kivUtils/testing/WaitFor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kivAssignments::Midi::testing
{
// Writes which of its files was loaded, so a test can tell them apart.
inline QByteArray deviceScript(const char* tag)
{
    return QByteArray("import QtQml 2.15\nQtObject {\n"
                      "  property var out: Orvane.getProperty(devicePath + \"/Last\")\n"
                      "  property string deviceInfo: \"info ")
           + tag
           + "\"\n"
             "  Component.onCompleted: out.translator.string = \"loaded "
           + tag
           + "\"\n"
             "  function note(t, ch, n, v) { out.translator.string = \"note \" + n; return true }\n}\n";
}

// A save writes the script as it runs: printed from its parsed tree.
inline QByteArray savedScript(const char* tag)
{
    kivAssignments::Serializer::Component tree;
    std::string error;
    EXPECT_TRUE(kivAssignments::preprocessAssignmentQml(deviceScript(tag).toStdString(), tree, error));
    return QByteArray::fromStdString(kivAssignments::formatAssignmentQml(tree));
}

inline bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline kivMidiMessage midiMessage(std::vector<uint8_t> bytes)
{
    kivMidiMessage m;
    m.bytes = std::move(bytes);
    return m;
}

// One controller with a fake input and output, its node under
// "/Client/Assignments", a user folder and a preset folder.
struct Fixture
{
    explicit Fixture(const QString& deviceName = QStringLiteral("Halden MX4"))
    {
        folders.user = dir.filePath("user");
        folders.presets = QStringList{dir.filePath("preset")};
        folders.recordFile = dir.filePath("midi.rec");
        QDir().mkpath(folders.user);
        QDir().mkpath(folders.presets[0]);
        in = kiv::makeRef<FakeMidiInDevice>("MX4 in");
        out = kiv::makeRef<FakeMidiOutDevice>("MX4 out");
        device = kiv::makeRef<kivIdentifiedMidiDevice>();
        device->m_name = deviceName.toStdString();
        device->inputs.push_back(kiv::makeRef<kivIdentifiedMidiInPort>(kiv::refptr<kivMidiInDevice>(in)));
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(kiv::refptr<kivMidiOutDevice>(out)));
        client = kiv::makeRef<StateNode>(nullptr, "Client", map, 0);
        assignments = kiv::makeRef<StateNode>(client.get(), "Assignments", map);
    }
    ~Fixture()
    {
        if (adapter)
            adapter->detach(false);
    }

    // The adapter with a running script thread that has loaded its first scripts.
    void start()
    {
        adapter = kiv::makeRef<DeviceAdapter>(device, folders, assignments.get(),
                                              QString::fromStdString(device->name()), map);
        path = QString::fromStdString(adapter->getPath());
        map->createProperty((path + "/Last").toStdString(), State::makeString(), true);
        QObject::connect(adapter.get(), &DeviceAdapter::loadFinished, [this](bool ok) { results.push_back(ok); });
        adapter->startScriptThread({});
        ASSERT_TRUE(kiv::testing::waitFor([this] { return results.size() == 1; }));
        in->start(adapter.get());
    }
    QString value(const char* name) const
    {
        return StateMap::getPropertyString(map.get(), (path + "/" + name).toStdString()).toString();
    }
    void setString(const char* name, const QString& text)
    {
        map->getProperty((path + "/" + name).toStdString())->getTranslator<StringTranslator>()->setString(text);
    }
    void setOn(const char* name)
    {
        map->getProperty((path + "/" + name).toStdString())->getTranslator<TwoStateTranslator>()->toggle(true);
    }
    void setIndex(const char* name, int index)
    {
        map->getProperty((path + "/" + name).toStdString())->getTranslator<StringListTranslator>()->setIndex(index);
    }
    bool isOn(const char* name)
    {
        return map->getProperty((path + "/" + name).toStdString())->getTranslator<TwoStateTranslator>()->state();
    }

    QTemporaryDir dir;
    AssignmentFolders folders;
    kiv::refptr<StateMap> map = kiv::testing::makeTestStateMap();
    kiv::refptr<FakeMidiInDevice> in;
    kiv::refptr<FakeMidiOutDevice> out;
    kiv::refptr<kivIdentifiedMidiDevice> device;
    kiv::refptr<StateNode> client, assignments;
    kiv::refptr<DeviceAdapter> adapter;
    QString path;
    std::vector<bool> results;
};

} // namespace kivAssignments::Midi::testing
