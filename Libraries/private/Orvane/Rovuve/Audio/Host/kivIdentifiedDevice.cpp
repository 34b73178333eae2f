#include "Rovuve/Audio/Host/kivIdentifiedDevice.h"

#include "Rovuve/Audio/Host/kivDeviceManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>

int32_t kivIdentifiedAudioDevice::getFirstMemberChannels() const
{
    if (!m_combined)
        return 0;
    const auto outs = m_combined->getOutputDevices();
    if (outs.empty() || outs.front()->getType() != kivDevice::AudioInput)
        return 0;
    auto* audio = dynamic_cast<kivAudioDevice*>(outs.front().get());
    return audio ? int32_t(audio->getNumChannels()) : 0;
}

std::vector<uint32_t> kivIdentifiedAudioDevice::getSupportedSampleRates() const
{
    return m_combined ? m_combined->getSupportedSampleRates() : std::vector<uint32_t>{};
}

std::vector<uint32_t> kivIdentifiedAudioDevice::getSupportedBufferSizes() const
{
    return m_combined ? m_combined->getSupportedBufferSizes() : std::vector<uint32_t>{};
}

bool kivIdentifiedAudioDevice::setSampleRate(uint32_t rate)
{
    return m_combined && m_combined->setSampleRate(rate);
}

bool kivIdentifiedAudioDevice::setBufferSize(uint32_t frames)
{
    return m_combined && m_combined->setBufferSize(frames);
}

uint32_t kivIdentifiedAudioDevice::getSampleRate() const
{
    return m_combined ? m_combined->getSampleRate() : 0;
}

uint32_t kivIdentifiedAudioDevice::getBufferSize() const
{
    return m_combined ? m_combined->getBufferSize() : 0;
}

std::vector<std::string> kivIdentifiedAudioDevice::getInputChannelNames() const
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < getNumInputChannels(); ++i)
        names.push_back(std::to_string(i));
    return names;
}

std::string kivIdentifiedAudioDevice::getOutputDeviceName() const
{
    if (!m_combined)
        return {};
    const auto outs = m_combined->getOutputDevices();
    return outs.empty() ? std::string() : outs.front()->getName();
}

std::vector<kiv::refptr<kivIdentifiedDevice>> matchDeviceDescription(kivDeviceIdentifierData& data,
                                                                    kivDeviceManager& manager)
{
    std::vector<std::string> names;
    for (const auto& d : manager.devices(kivDevice::AudioOutput))
        names.push_back(d->getName());
    std::vector<kiv::refptr<kivIdentifiedDevice>> result;
    if (names.empty())
        return result;
    result.reserve(names.size());
    for (const std::string& deviceName : names) {
        std::string label = deviceName;
        const kivDeviceDescription* matched = nullptr;
        for (const kivDeviceDescription& desc : data.descriptions) {
            auto kind = desc.settingsByKind.find(kDriverNameSettingsKind);
            if (kind == desc.settingsByKind.end())
                continue;
            auto pattern = kind->second.find(kDriverNamePatternKey);
            if (pattern == kind->second.end())
                continue;
            if (!pattern->second.empty() && deviceName.find(pattern->second) != std::string::npos) {
                data.matchedDeviceNames[desc.name] = deviceName;
                label = desc.name;
                matched = &desc;
                break;
            }
        }
        auto identified = kiv::makeRef<kivIdentifiedDevice>();
        identified->m_name = label;
        identified->id = deviceName;
        identified->audioDevice = kiv::makeRef<kivIdentifiedAudioDevice>(manager.combinedDevice(), deviceName);
        if (matched) {
            identified->attributes = matched->attributes;
            identified->settingsByKind = matched->settingsByKind;
        }
        result.push_back(identified);
    }
    return result;
}

bool kivDeviceIdentifier::loadKnownDevices(const std::string& path)
{
    m_data.descriptions.clear();
    if (path.empty())
        return false;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isArray())
        return false;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        kivDeviceDescription d;
        d.name = o.value("name").toString().toStdString();
        const QJsonObject attributes = o.value("attributes").toObject();
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            d.attributes[it.key().toStdString()] = it.value().toString().toStdString();
        const QJsonObject settings = o.value("settings").toObject();
        for (auto it = settings.begin(); it != settings.end(); ++it) {
            bool ok = false;
            const int kind = it.key().toInt(&ok);
            if (!ok)
                continue;
            const QJsonObject values = it.value().toObject();
            for (auto s = values.begin(); s != values.end(); ++s)
                d.settingsByKind[kind][s.key().toStdString()] = s.value().toString().toStdString();
        }
        m_data.descriptions.push_back(std::move(d));
    }
    return true;
}

std::vector<kiv::refptr<kivIdentifiedDevice>> kivDeviceIdentifier::identifiedDevices()
{
    m_identified = m_manager ? matchDeviceDescription(m_data, *m_manager) : std::vector<kiv::refptr<kivIdentifiedDevice>>{};
    return m_identified;
}
