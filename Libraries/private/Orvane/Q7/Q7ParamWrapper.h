#pragma once
// Binds one plug-in module's parameters and chunks to properties of the
// control that owns the module: a property change is copied into the module,
// a module change into the property, and runaway feedback between the two is
// cut off.
//
// Controls derive from it next to their state-node base, call setModule once
// their module exists, create the properties and forward their own
// Property::Observer::stateChanged calls to stateChanged().
//
// Threads: bindings are created and cleared on the owner's thread, which is
// also the thread that delivers the notifications (the state map's idle
// thread for module changes, through the module's observer chain). stateChanged
// may re-enter itself (property -> module -> property); an atomic depth counter
// and a panic flag are the only guard.
// Ownership: owned by (a base of) its control; holds its bound properties
// through kiv::refptr and the module only by pointer: the control keeps the
// module alive as long as it is bound, and a released module is forgotten.
// Never: push a change of flashing, editability, text or soft take-over into
// the module.

#include "Q7/Q7ObserverChain.h"
#include "Rovuve/StateMap/Property.h"
#include "Rovuve/StateMap/StateNode.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <map>
#include <vector>

class Q7ParamWrapper : public vxObserver
{
public:
    // How a parameter is shown (the State kind of its property).
    enum Kind : int32_t
    {
        KindVxParam = -1,       // VxParamTranslator with the module's value text
        KindTwoState = 0,       // "Off"/"On", above 0.5 is on
        KindHold = 1,           // the same as a hold action
        KindPercent = 2,        // "%.2f %%", 0..100
        KindFinePercent = 3,    // "%.6f %%", tighter comparison
        KindBiLinear = 4,       // "%.0f %%", -100..100
        KindNames = 5,          // the names of a string parameter type
        KindIntegers = 6,       // the numbers of an integer parameter type
        KindDecibels = 7,       // "%.1f dB" below the maximum, 0..6
        KindFloatType = 8,      // format, unit and range of a float parameter type
        KindSemitones24 = 9,    // "%.2f Semi", -24..24, square law
        KindSemitones6 = 10,    // "%.2f Semi", -6..6, square law
        KindAnyTranslator = 11, // whatever the property holds
        KindDisplayPercent = 12,
        KindUnnormalized = 13, // the module value is the property's plain value
    };
    // Creation flag (not a state-node flag): never push to the module.
    static constexpr int kNeverPush = 0x80;
    static constexpr float kNoInitial = -999.0f;
    static constexpr int kTextBufferBytes = 1028;
    // Nesting depths of stateChanged that warn and that abort.
    static constexpr int32_t kRecursionWarnDepth = 20;
    static constexpr int32_t kRecursionAbortDepth = 40;

    struct ParameterBinding
    {
        int32_t kind = KindPercent;
        int32_t index = 0;
        uint8_t followModule = 0;
        int32_t applyToModule = 1;
        kiv::refptr<Property> property;
        QStringList names;
    };
    struct ChunkBinding
    {
        int32_t id = 0;
        bool applyToModule = false;
        kiv::refptr<Property> property;
    };

    explicit Q7ParamWrapper(RefcountedStateNode* owner);
    ~Q7ParamWrapper() override;
    Q7ParamWrapper(const Q7ParamWrapper&) = delete;
    Q7ParamWrapper& operator=(const Q7ParamWrapper&) = delete;

    // vxObserver: module notices, through the proxy.
    void notify(vxDSP* sender, int32_t kind, int32_t index, float value, int32_t a, int32_t b) override;
    virtual void moduleChanged(vxDSP* sender, int32_t kind, int32_t index);

    virtual void stateChanged(Property* property);
    // Binding another module drops every parameter binding (the properties
    // stay in the state map); chunk bindings stay.
    virtual void setModule(vxDSP* module);
    virtual void setParameterIfChanged(int32_t index, float value);
    virtual void setChunkText(int32_t id, const QString& text);

    // Listed (kept in the state files), with an initial value.
    kiv::refptr<Property> createParameterProperty(int32_t index, const QString& name, bool followModule,
                                                  float initial, int32_t kind, const QStringList& names = {});
    // Not listed, default forced, initial = the parameter's default.
    kiv::refptr<Property> createParameterProperty(int32_t index, const QString& name, bool followModule,
                                                  int32_t kind, const QStringList& names = {});
    // A read-only percentage view of a parameter.
    kiv::refptr<Property> createDisplayProperty(int32_t index, const QString& name,
                                                const QStringList& names = {});
    kiv::refptr<Property> createChunkProperty(int32_t id, const QString& name, bool unlisted,
                                              bool applyToModule);
    // For bindings the creators do not make (kinds -1, 11, 13): the property
    // must exist; the binding replaces one of the same index.
    void insertBinding(const ParameterBinding& binding);

    vxDSP* module() const { return m_module; }
    const std::map<int32_t, ParameterBinding>& bindings() const { return m_bindings; }
    bool panicActive() const { return m_panic.load() != 0; }
    int32_t depth() const { return m_depth.load(); }

    // The module value a property of kind 11 stands for. Throws
    // std::runtime_error for a State kind it cannot read.
    static float getValueFromTranslator(Property* property);

protected:
    kiv::refptr<Property> createBinding(int32_t index, const QString& name, int flags, float initial,
                                        bool followModule, int32_t kind, const QStringList& names);
    void updateFromModule(const ParameterBinding& binding);
    void pushToModule(const ParameterBinding& binding);
    void updateChunkProperty(const ChunkBinding& binding);

private:
    const vxParameterType* parameterType(int32_t index) const;

    std::map<int32_t, ParameterBinding> m_bindings;
    std::vector<ChunkBinding> m_chunkBindings;
    RefcountedStateNode* m_owner;
    vxDSP* m_module = nullptr;
    vxDSPProxy m_proxy;
    std::atomic<int32_t> m_depth{0};
    std::atomic<uint8_t> m_panic{0};
};

