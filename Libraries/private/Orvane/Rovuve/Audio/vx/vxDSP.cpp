#include "Rovuve/Audio/vx/vxDSP.h"

#include "Rovuve/Audio/vxStreamInfo.h"

#include <algorithm>
#include <cstring>

const char* vxDSP_Parent::getChunk(int32_t id, int32_t* length)
{
    if (length)
        *length = 0;
    return nullptr;
}

std::string vxDSP::vxParameter::getName() const
{
    const vxParameterInfo* row = owner ? owner->getParameterInfo(index) : nullptr;
    return row && row->key ? std::string(row->key) : std::string();
}

vxDSP::vxDSP(kiv::INode* parent, vxStreamInfo* streamInfo)
    : vxDSP_Parent(parent)
    , m_streamInfo(streamInfo)
{
    if (parent)
        parent->addChild(static_cast<kiv::Node*>(this));
}

vxDSP::~vxDSP()
{
    m_attributes.clear();
    m_values.reset();
    // The observer goes before the node part so that anything it tells about
    // the module's end still finds the module whole.
    m_observer.reset();
}

void vxDSP::setupParameters(const vxModuleTable& table)
{
    setupParameters(table.rows, table.rowCount, table.parameterCount, table.staticRowCount);
}

void vxDSP::setupParameters(const vxParameterInfo* table, int32_t rowCount, int32_t parameterCount,
                            int32_t staticRows)
{
    m_rowCount = rowCount;
    m_parameterCount = parameterCount;
    m_descriptors = table;
    m_staticRows = staticRows < 0 ? parameterCount : staticRows;
    if (parameterCount < 1)
        return;
    if (!m_values) {
        m_values = std::make_unique<float[]>(size_t(parameterCount));
        std::fill_n(m_values.get(), parameterCount, 0.0f);
    }
    for (int32_t i = 0; i < m_parameterCount; ++i) {
        const vxParameterInfo* row = getParameterInfo(i);
        if (!row)
            continue;
        m_values[size_t(i)] = row->defaultValue;
        if (row->key)
            m_attributes[row->key] = std::make_unique<vxParameter>(this, i);
    }
}

const char* vxDSP::getChunk(int32_t id, int32_t* length)
{
    return vxDSP_Parent::getChunk(id, length);
}

void vxDSP::connectInput(kivPlugin::IDSPInterface* source, int32_t index, float gain)
{
    if (auto* module = dynamic_cast<vxDSP*>(source))
        connectHook(module, index, gain);
}

void vxDSP::release()
{
    if (m_observer)
        m_observer->notify(this, vxObserver::kReleased, -1, 0.0f, 0, 0);
    delete this;
}

void vxDSP::setStreamInfo(kivPlugin::IStreamInfoInterface* info)
{
    attachStreamInfo(info ? dynamic_cast<vxStreamInfo*>(info) : nullptr);
}

bool vxDSP::attachStreamInfo(vxStreamInfo* info)
{
    if (info)
        m_streamInfo = info;
    return true;
}

// AUDIO THREAD
void vxDSP::process(float** inputs, float** outputs, int32_t frames, int32_t* flags, int32_t firstFrame)
{
    if (!flags || !(*flags & kFlagClearOutput))
        return;
    *flags &= ~kFlagClearOutput;
    // A module not yet given a description writes the stereo pair a new
    // description would give it.
    const int32_t channels =
        std::min(m_streamInfo ? m_streamInfo->getOutputChannelCount() : 2, kMaxClearedChannels);
    if (!outputs || frames <= 0)
        return;
    for (int32_t ch = 0; ch < channels; ++ch)
        if (outputs[ch])
            std::memset(outputs[ch] + firstFrame, 0, sizeof(float) * size_t(frames));
}

int32_t vxDSP::processMidiMessageFor(const uint8_t* message, int32_t length, int32_t frame)
{
    return processMidiMessage(message, length, frame);
}

void vxDSP::idle()
{
    if (m_observer)
        m_observer->flush();
}

int32_t vxDSP::findParameter(const char* name, int32_t start)
{
    if (!name)
        return -1;
    if (start >= m_parameterCount) {
        if (m_parameterCount < 1)
            return -1;
        start = 0;
    }
    if (start < 0)
        start = 0;
    auto matches = [&](int32_t i) {
        const vxParameterInfo* row = getParameterInfo(i);
        return row && row->key && std::strcmp(row->key, name) == 0;
    };
    for (int32_t i = start; i < m_parameterCount; ++i)
        if (matches(i))
            return i;
    for (int32_t i = 0; i < start; ++i)
        if (matches(i))
            return i;
    return -1;
}

// Indices outside the parameter set are ignored: they come from patches and
// assignments, and a bad one must not write past the value array.
void vxDSP::setParameter(int32_t index, float value)
{
    if (index < 0 || index >= m_parameterCount || !m_values)
        return;
    m_values[size_t(index)] = value;
    if (m_observer)
        m_observer->notify(this, vxObserver::kParameterSet, index, value, 0, 0);
}

float vxDSP::getParameter(int32_t index)
{
    if (index < 0 || index >= m_parameterCount || !m_values)
        return 0.0f;
    return m_values[size_t(index)];
}

float vxDSP::parameterQuery(int32_t index, float* out)
{
    if (out)
        *out = 0.0f;
    return 0.0f;
}

void vxDSP::resetParametersToDefaults()
{
    if (!m_values || !m_descriptors)
        return;
    const int32_t rows = std::min(m_parameterCount, m_staticRows);
    for (int32_t i = 0; i < rows; ++i)
        m_values[size_t(i)] = m_descriptors[i].defaultValue;
}

const vxParameterInfo* vxDSP::getParameterInfo(int32_t index)
{
    if (!m_descriptors || index < 0 || index >= m_staticRows)
        return nullptr;
    return &m_descriptors[index];
}

kiv::INode::AttributeList vxDSP::getAttributes() const
{
    AttributeList out;
    out.reserve(m_attributes.size());
    for (const auto& entry : m_attributes)
        out.push_back(entry.second.get());
    return out;
}

kiv::INode::IAttribute* vxDSP::getAttribute(const std::string& name) const
{
    const auto it = m_attributes.find(name);
    return it == m_attributes.end() ? nullptr : it->second.get();
}

bool vxDSP::hasAttribute(const std::string& name) const
{
    return m_attributes.count(name) != 0;
}
