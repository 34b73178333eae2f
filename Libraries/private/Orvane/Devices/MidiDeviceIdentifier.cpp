#include "Devices/MidiDeviceIdentifier.h"

#include "Devices/kivMidiMessage.h"

#include <QLoggingCategory>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcMidiIdentifier, "kiv.deviceidentifier.midi", QtWarningMsg)

namespace
{
const std::string kInquiryResponse = "InquiryResponse";
const std::string kDeviceInquiryResponse = "DeviceInquiryResponse";

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Takes the SysEx replies of every input port while an identification runs.
class MidiReceiver : public kivDeviceCallback
{
public:
    void processAudio(void*, int32_t, float**, int32_t, float**, int32_t) override {}
    void processMidi(kivDevice* device, int32_t count, const kivMidiMessage* messages) override
    {
        for (int32_t i = 0; i < count; ++i) {
            if (!messages[i].isSysEx())
                continue;
            {
                std::lock_guard lock(m_mutex);
                m_device = kiv::refptr<kivDevice>(device);
                m_reply = messages[i]; // a later reply replaces an earlier one
            }
            m_answered.notify_all();
        }
    }
    void forget()
    {
        std::lock_guard lock(m_mutex);
        m_device = nullptr;
        m_reply = {};
    }
    // The device that answered within the time and its reply; null when none did.
    std::pair<kiv::refptr<kivDevice>, kivMidiMessage> waitForReply(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_answered.wait_for(lock, timeout, [this] { return m_device != nullptr; });
        return {m_device, m_reply};
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_answered;
    kiv::refptr<kivDevice> m_device;
    kivMidiMessage m_reply;
};
} // namespace

struct MidiDeviceIdentifier::Pending
{
    std::vector<std::string> names;
    bool has(const std::string& n) const { return std::find(names.begin(), names.end(), n) != names.end(); }
    void remove(const std::string& n) { names.erase(std::remove(names.begin(), names.end(), n), names.end()); }
};

std::string kivIdentifiedMidiDevice::inquiryResponse() const
{
    auto it = attributes.find(kInquiryResponse);
    return it == attributes.end() ? std::string() : it->second;
}

MidiDeviceIdentifier::MidiDeviceIdentifier(kiv::refptr<kivDeviceManager> manager,
                                           std::vector<kivDeviceDescription> descriptions,
                                           std::vector<std::string> identityRequests, Timing timing)
    : m_manager(std::move(manager))
    , m_descriptions(std::move(descriptions))
    , m_identityRequests(std::move(identityRequests))
    , m_timing(timing)
{
}

MidiDeviceIdentifier::~MidiDeviceIdentifier() = default;

kivDevice* MidiDeviceIdentifier::midiDevice(const std::string& name) const
{
    for (const auto& e : m_manager->enumerators())
        if (e->isMidiEnumerator())
            return e->findDeviceByName(name);
    return nullptr;
}

kivMidiInDevice* MidiDeviceIdentifier::midiInDevice(const std::string& name) const
{
    return dynamic_cast<kivMidiInDevice*>(midiDevice(name));
}

std::vector<kiv::refptr<kivIdentifiedMidiDevice>> MidiDeviceIdentifier::identify()
{
    if (!m_manager)
        return {};
    Pending pending;
    for (int type : {kivDevice::MidiInput, kivDevice::MidiOutput})
        for (const auto& d : m_manager->devices(type))
            pending.names.push_back(d->getName());

    std::vector<kiv::refptr<kivIdentifiedMidiDevice>> result;
    if (!m_reidentifyAll) {
        for (const auto& device : m_identified) {
            if (device->inquiryResponse().empty())
                continue;
            // A port counts as still there while the enumerator lists the very
            // object it was paired with: a new port under the old name is
            // another port, and a controller kept on dead ports hears nothing.
            bool stillThere = false;
            auto keep = [&](const auto& ports) {
                if (ports.empty())
                    return;
                const std::string& name = ports.front()->deviceName;
                const auto held = ports.front()->device();
                if (held && pending.has(name) && midiDevice(name) == held.get()) {
                    pending.remove(name);
                    stillThere = true;
                }
            };
            keep(device->inputs);
            keep(device->outputs);
            if (stillThere) {
                qCInfo(lcMidiIdentifier) << "Device already properly paired:" << device->name().c_str();
                result.push_back(device);
            }
        }
    }

    const bool anyMidiDescription = std::any_of(m_descriptions.begin(), m_descriptions.end(), [](const auto& d) {
        return d.settingsByKind.count(kMidiClass) != 0;
    });
    if (anyMidiDescription)
        pairByIdentity(pending, result);
    else
        pairByName(pending, result);

    m_identified = result;
    qCInfo(lcMidiIdentifier) << "Identified Devices:";
    for (const auto& d : m_identified) {
        qCInfo(lcMidiIdentifier) << "Device:" << d->name().c_str();
        for (const auto& p : d->inputs)
            qCInfo(lcMidiIdentifier) << "\tIn:" << p->deviceName.c_str();
        for (const auto& p : d->outputs)
            qCInfo(lcMidiIdentifier) << "\tOut:" << p->deviceName.c_str();
    }
    return m_identified;
}

void MidiDeviceIdentifier::pairByName(Pending& pending, std::vector<kiv::refptr<kivIdentifiedMidiDevice>>& out)
{
    std::map<kivMidiInDevice*, kiv::refptr<kivIdentifiedMidiDevice>> found;
    for (const std::string& outName : pending.names) {
        if (!startsWith(outName, kivMidiNames::kOut))
            continue;
        qCInfo(lcMidiIdentifier) << "OUT: look for partner" << outName.c_str();
        const std::string rest = outName.substr(kivMidiNames::kOut.size());
        for (const std::string& inName : pending.names) {
            if (!startsWith(inName, kivMidiNames::kIn) || inName.substr(kivMidiNames::kIn.size()) != rest)
                continue;
            qCDebug(lcMidiIdentifier) << "Check this in device for partnership" << inName.c_str();
            kiv::refptr<kivMidiInDevice> in(midiInDevice(inName));
            kiv::refptr<kivMidiOutDevice> output(dynamic_cast<kivMidiOutDevice*>(midiDevice(outName)));
            if (!in || !output || found.count(in.get()))
                continue;
            auto device = kiv::makeRef<kivIdentifiedMidiDevice>();
            device->m_name = rest;
            device->portName = rest;
            device->inputs.push_back(kiv::makeRef<kivIdentifiedMidiInPort>(in));
            device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(output));
            qCInfo(lcMidiIdentifier) << "##################### Combined MIDI Device !" << rest.c_str();
            found[in.get()] = device;
            break;
        }
    }
    for (auto& [in, device] : found)
        out.push_back(device);
}

void MidiDeviceIdentifier::pairByIdentity(Pending& pending, std::vector<kiv::refptr<kivIdentifiedMidiDevice>>& out)
{
    std::vector<const kivDeviceDescription*> midiDescriptions;
    for (const auto& d : m_descriptions)
        if (d.settingsByKind.count(kMidiClass))
            midiDescriptions.push_back(&d);

    MidiReceiver receiver;
    // Inputs taken from their user, to be handed back at the end.
    std::vector<std::pair<kiv::refptr<kivMidiInDevice>, kivDeviceCallback*>> borrowed;
    for (const std::string& name : std::vector<std::string>(pending.names)) {
        if (!startsWith(name, kivMidiNames::kIn))
            continue;
        kiv::refptr<kivMidiInDevice> in(midiInDevice(name));
        if (!in)
            continue;
        qCInfo(lcMidiIdentifier) << "Starting Midi IN Device: " << in->getName().c_str() << "internal name: "
                                 << in->getDeviceId().c_str();
        borrowed.emplace_back(in, in->callback());
        in->stop();
        in->start(&receiver);
        std::this_thread::sleep_for(m_timing.inputSettle); // the port needs a moment before replies reach it
    }

    auto giveBack = [&borrowed](kivMidiInDevice* device) {
        for (auto it = borrowed.begin(); it != borrowed.end(); ++it) {
            if (it->first.get() != device)
                continue;
            device->stop();
            if (it->second)
                device->start(it->second);
            borrowed.erase(it);
            return;
        }
    };

    std::map<kivMidiInDevice*, kiv::refptr<kivIdentifiedMidiDevice>> madeThisRun;
    std::map<kivMidiInDevice*, kiv::refptr<kivIdentifiedMidiDevice>> recognised;
    for (const std::string& name : std::vector<std::string>(pending.names)) {
        if (!startsWith(name, kivMidiNames::kOut))
            continue;
        kiv::refptr<kivMidiOutDevice> output(dynamic_cast<kivMidiOutDevice*>(midiDevice(name)));
        if (!output)
            continue;
        qCInfo(lcMidiIdentifier) << "Started Midi OUT Device: " << output->getName().c_str() << "internal name: "
                                 << output->getDeviceId().c_str();
        receiver.forget();
        output->start(nullptr);
        for (const std::string& text : m_identityRequests)
            output->sendMessage(parseSysExText(text));
        auto [answering, reply] = receiver.waitForReply(m_timing.replyTimeout);
        output->stop();
        auto* answeringIn = dynamic_cast<kivMidiInDevice*>(answering.get());
        if (!answeringIn)
            continue;
        const std::string replyText = midiBytesToHexText(reply);
        qCInfo(lcMidiIdentifier) << answeringIn->getName().c_str() << "answered with:" << replyText.c_str();

        kiv::refptr<kivIdentifiedMidiDevice>& device = madeThisRun[answeringIn];
        if (!device) {
            const std::string rest = answeringIn->getName().substr(
                std::min(answeringIn->getName().size(), kivMidiNames::kIn.size()));
            qCInfo(lcMidiIdentifier) << "Combining Device: " << rest.c_str();
            device = kiv::makeRef<kivIdentifiedMidiDevice>();
            device->m_name = rest;
            device->portName = rest;
            device->inputs.push_back(kiv::makeRef<kivIdentifiedMidiInPort>(kiv::refptr<kivMidiInDevice>(answeringIn)));
            pending.remove(answeringIn->getName());
            giveBack(answeringIn);
        }
        pending.remove(name);
        device->outputs.push_back(kiv::makeRef<kivIdentifiedMidiOutPort>(output));

        std::map<std::string, std::string> info;
        for (const kivDeviceDescription* d : midiDescriptions) {
            const auto& midiClass = d->settingsByKind.at(kMidiClass);
            auto pattern = midiClass.find(kDeviceInquiryResponse);
            if (pattern == midiClass.end() || !reply.matchesPattern(pattern->second))
                continue;
            device->settingsByKind = d->settingsByKind;
            device->settingsByKind[kMidiClass][kInquiryResponse] = replyText;
            info = d->attributes;
            device->m_name = d->name;
            recognised.emplace(answeringIn, device);
        }
        info[kInquiryResponse] = replyText;
        device->attributes = std::move(info);
    }
    for (auto& [in, device] : recognised)
        out.push_back(device);
    while (!borrowed.empty())
        giveBack(borrowed.front().first.get());
}
