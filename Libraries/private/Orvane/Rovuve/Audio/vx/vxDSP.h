// The base of every plug-in module (effects, instruments, MIDI parts, patches
// and patch-host instances) and the three interfaces through which a host
// drives them.
//
// Threads: construction, setupParameters, attribute lookups and destruction on
// the thread that builds the patch (the main thread); process, syncChanged and
// setParameter may run on the audio thread and must not allocate, lock or
// throw there. The observer is told of every parameter change on the thread
// that made it; it decides itself what to pass on at once.
// Ownership: a module is owned by whoever built it and goes away through
// release() (or its destructor); it owns its values, its attribute records and
// its observer, and points at (never owns) its stream description and its
// static descriptor table.
#pragma once

#include "Rovuve/Audio/vx/vxParameterTables.h"

#include "kivUtils/Node.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class vxDSP;
class vxStreamInfo;

namespace kivPlugin {

class IStreamInfoInterface;
class IDSPInterface;

// What a module offers to the node that holds it.
class IDSPParentInterface
{
public:
    virtual ~IDSPParentInterface() = default;
    // Stores a numbered chunk; 0 when chunks are not supported.
    virtual int32_t setChunk(int32_t id, const char* data, int32_t length) = 0;
    // A numbered chunk and its byte length, or null with length 0.
    virtual const char* getChunk(int32_t id, int32_t* length) = 0;
    virtual int32_t parentQuery() = 0;
    virtual void connectInput(IDSPInterface* source, int32_t index, float gain) = 0;
    virtual void disconnectInput(IDSPInterface* source, int32_t index) = 0;
};

class IMIDIInterface
{
public:
    virtual ~IMIDIInterface() = default;
    // Non-zero when the message was handled.
    virtual int32_t processMidiMessage(const uint8_t* message, int32_t length, int32_t frame) = 0;
    virtual int32_t processMidiMessageFor(const uint8_t* message, int32_t length, int32_t frame) = 0;
    virtual void idle() = 0;
};

class IDSPInterface : public IDSPParentInterface, public IMIDIInterface
{
public:
    ~IDSPInterface() override = default;
    virtual void release() = 0;
    virtual void setStreamInfo(IStreamInfoInterface* info) = 0;
    virtual void syncChanged(int32_t changeFlags, double beatDelta) = 0;
    virtual void process(float** inputs, float** outputs, int32_t frames, int32_t* flags,
                         int32_t firstFrame) = 0;
    // Kind 0: the public row count; any other kind: all parameters.
    virtual int32_t getParameterCount(int32_t kind) = 0;
    virtual void setParameter(int32_t index, float value) = 0;
    virtual float getParameter(int32_t index) = 0;
    virtual const vxParameterInfo* getParameterInfo(int32_t index) = 0;
    virtual float parameterQuery(int32_t index, float* out) = 0;
};

} // namespace kivPlugin

// Told of module changes. Notice kinds: 0 the module is being released (index
// -1), 1 a parameter was set through setParameter, 2 another parameter change,
// 5 a chunk changed.
class vxObserver
{
public:
    static constexpr int32_t kReleased = 0;
    static constexpr int32_t kParameterSet = 1;
    static constexpr int32_t kParameterChanged = 2;
    static constexpr int32_t kChunkChanged = 5;

    virtual ~vxObserver() = default;
    virtual void notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b) = 0;
    // Delivers what was held back; called from the module's idle().
    virtual void flush() {}
    virtual int32_t query(int32_t a, int32_t b) { return 0; }
};

// A node that can hold plug-ins without being one.
class vxDSP_Parent : public kiv::Node, public kivPlugin::IDSPParentInterface
{
public:
    explicit vxDSP_Parent(kiv::INode* parent = nullptr)
        : kiv::Node({}, parent)
    {}
    ~vxDSP_Parent() override = default;

    int32_t setChunk(int32_t id, const char* data, int32_t length) override { return 0; }
    const char* getChunk(int32_t id, int32_t* length) override;
    int32_t parentQuery() override { return 0; }
    void connectInput(kivPlugin::IDSPInterface* source, int32_t index, float gain) override {}
    void disconnectInput(kivPlugin::IDSPInterface* source, int32_t index) override {}
};

class vxDSP : public vxDSP_Parent, public kivPlugin::IDSPInterface
{
public:
    // Bit values of the flags word of process().
    static constexpr int32_t kFlagInputSilent = 1;
    static constexpr int32_t kFlagOutputSilent = 2;
    static constexpr int32_t kFlagClearOutput = 4;
    // The default process() clears at most this many output channels.
    static constexpr int32_t kMaxClearedChannels = 6;

    // The attribute record of one parameter, found by its key.
    class vxParameter : public kiv::INode::IAttribute
    {
    public:
        vxParameter(kivPlugin::IDSPInterface* owner, int32_t index)
            : owner(owner)
            , index(index)
        {}
        ~vxParameter() override = default;

        kiv::INode* getParent() const override { return nullptr; }
        void setParent(kiv::INode*) override {}
        std::string getPath() const override { return getName(); }
        std::string getName() const override;
        void setName(const std::string&) override {}

        kivPlugin::IDSPInterface* owner;
        int32_t index;
    };

    // parent may be null; otherwise the module enters itself as its child.
    vxDSP(kiv::INode* parent, vxStreamInfo* streamInfo);
    ~vxDSP() override;
    vxDSP(const vxDSP&) = delete;
    vxDSP& operator=(const vxDSP&) = delete;

    // Called by every module constructor. staticRows is how many rows the
    // table array really holds (the lookup never reads past it); -1 means
    // parameterCount rows.
    void setupParameters(const vxParameterInfo* table, int32_t rowCount, int32_t parameterCount,
                         int32_t staticRows = -1);
    void setupParameters(const vxModuleTable& table);

    // kivPlugin::IDSPParentInterface
    int32_t setChunk(int32_t id, const char* data, int32_t length) override { return 0; }
    const char* getChunk(int32_t id, int32_t* length) override;
    int32_t parentQuery() override { return 0; }
    void connectInput(kivPlugin::IDSPInterface* source, int32_t index, float gain) override;
    void disconnectInput(kivPlugin::IDSPInterface* source, int32_t index) override {}

    // kivPlugin::IDSPInterface
    void release() override;
    void setStreamInfo(kivPlugin::IStreamInfoInterface* info) override;
    virtual bool attachStreamInfo(vxStreamInfo* info);
    void syncChanged(int32_t changeFlags, double beatDelta) override {}
    // Called after the key fields of the stream description changed.
    virtual void keyChanged() {}
    virtual void reserved() {}
    // Some effects restart their modulation state here.
    virtual void restart() {}
    // AUDIO THREAD
    void process(float** inputs, float** outputs, int32_t frames, int32_t* flags,
                 int32_t firstFrame) override;
    int32_t processMidiMessage(const uint8_t* message, int32_t length, int32_t frame) override { return 0; }
    int32_t processMidiMessageFor(const uint8_t* message, int32_t length, int32_t frame) override;
    virtual bool isActive() { return true; }
    void idle() override;
    int32_t getParameterCount(int32_t kind) override { return kind == 0 ? m_rowCount : m_parameterCount; }
    // Index of the parameter whose key is name, searched from start on and
    // wrapping round; -1 when there is none.
    virtual int32_t findParameter(const char* name, int32_t start);
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    float parameterQuery(int32_t index, float* out) override;
    virtual void resetParametersToDefaults();
    const vxParameterInfo* getParameterInfo(int32_t index) override;
    virtual void connectHook(vxDSP* source, int32_t index, float gain) {}

    // kiv::INode attribute operations: parameters by key.
    AttributeList getAttributes() const override;
    IAttribute* getAttribute(const std::string& name) const override;
    bool hasAttribute(const std::string& name) const override;

    vxStreamInfo* streamInfo() const { return m_streamInfo; }
    vxObserver* observer() const { return m_observer.get(); }
    // Takes ownership; the previous observer is destroyed.
    void setObserver(vxObserver* observer) { m_observer.reset(observer); }

protected:
    vxStreamInfo* m_streamInfo;
    std::unique_ptr<float[]> m_values;
    const vxParameterInfo* m_descriptors = nullptr;
    int32_t m_rowCount = 0;
    int32_t m_parameterCount = 0;
    int32_t m_staticRows = 0;
    std::map<std::string, std::unique_ptr<vxParameter>> m_attributes;
    std::unique_ptr<vxObserver> m_observer;
};
