#include "Q7/Q7ParamWrapper.h"

#include "Rovuve/Audio/vx/vxParameterType.h"
#include "Rovuve/StateMap/ExternalControllerTranslator.h"
#include "Rovuve/StateMap/StateMapLogging.h"
#include "Rovuve/Translators/BiLinearTranslator.h"
#include "Rovuve/Translators/NormalizedFloatTranslator.h"
#include "Rovuve/Translators/StringListTranslator.h"
#include "Rovuve/Translators/StringTranslator.h"
#include "Rovuve/Translators/TwoStateTranslator.h"
#include "Rovuve/Translators/VxParamTranslator.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

constexpr int kFlagsListed = StateNode::Observe | StateNode::Listed;         // 0x05
constexpr int kFlagsUnlisted = StateNode::Observe | StateNode::ForceDefault; // 0x03
constexpr int kFlagsDisplay = kFlagsUnlisted | Q7ParamWrapper::kNeverPush;   // 0x83
// Change types at or below this one are value changes; above it flashing,
// editability, text, soft take-over and learned expressions.
constexpr int kLastValueChangeType = 4;
constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kCoarseRelativeLimit = 0.005f;
constexpr float kFineRelativeLimit = 5e-7f;
constexpr float kSquareLawLimit = 0.005f;
constexpr int32_t kDecibelCurve = 8;
const char kHiddenName[] = "---";
const char kFaultyTranslator[] = "Q7ParamWrapper::getValueFromTranslator() called with faulty translator";

// Equal within an absolute epsilon, or within a relative limit of the larger
// magnitude (two values of the same magnitude must be exactly equal).
bool nearlyEqual(float m, float h, float relativeLimit)
{
    const float difference = std::fabs(m - h);
    if (difference < kFloatEpsilon)
        return true;
    const float a = std::fabs(m), b = std::fabs(h);
    if (a == b)
        return m == h;
    return difference / std::fmax(a, b) <= relativeLimit;
}

float squareLawToProperty(float m)
{
    if (m > 0.5f) {
        const float d = (m - 0.5f) * 2.0f;
        return 0.5f + 0.5f * d * d;
    }
    if (m < 0.5f) {
        const float d = (0.5f - m) * 2.0f;
        return 0.5f - 0.5f * d * d;
    }
    return 0.5f;
}

float squareLawToModule(float x)
{
    if (x > 0.5f)
        return 0.5f + 0.5f * std::sqrt((x - 0.5f) * 2.0f);
    if (x < 0.5f)
        return 0.5f - 0.5f * std::sqrt((0.5f - x) * 2.0f);
    return 0.5f;
}

bool isContinuousKind(int32_t kind)
{
    switch (kind) {
    case Q7ParamWrapper::KindPercent:
    case Q7ParamWrapper::KindFinePercent:
    case Q7ParamWrapper::KindBiLinear:
    case Q7ParamWrapper::KindDecibels:
    case Q7ParamWrapper::KindFloatType:
    case Q7ParamWrapper::KindDisplayPercent:
        return true;
    default:
        return false;
    }
}

QString floatTypeFormat(const vxParameterTypeFloat& type)
{
    const QString format = QString::fromUtf8(type.getFormat() ? type.getFormat() : "");
    QString out = QStringLiteral("%.2f");
    if (format.endsWith(QLatin1Char('f'))) {
        const QChar before = format.size() >= 2 ? format.at(format.size() - 2) : QChar();
        out = QStringLiteral("%.%1f").arg(before.isDigit() ? before.digitValue() : 0);
    }
    return out + QLatin1Char(' ') + QString::fromUtf8(type.getUnit() ? type.getUnit() : "");
}

QStringList choiceNames(const vxParameterType& type)
{
    int32_t count = 0;
    char** choices = type.getChoices(&count);
    QStringList out;
    for (int32_t i = 0; choices && i < count; ++i)
        out << QString::fromUtf8(choices[i]);
    return out;
}

} // namespace

Q7ParamWrapper::Q7ParamWrapper(RefcountedStateNode* owner)
    : m_owner(owner)
{
    m_proxy.setObserver(this);
    m_proxy.attachToObserverChain();
}

Q7ParamWrapper::~Q7ParamWrapper()
{
    m_proxy.setTarget(nullptr);
}

const vxParameterType* Q7ParamWrapper::parameterType(int32_t index) const
{
    if (!m_module)
        return nullptr;
    const vxParameterInfo* row = m_module->getParameterInfo(index);
    return row ? row->type : nullptr;
}

void Q7ParamWrapper::setModule(vxDSP* module)
{
    m_module = module;
    if (module != m_proxy.target())
        m_proxy.setTarget(module);
    m_proxy.setObserver(this);
    m_bindings.clear();
}

void Q7ParamWrapper::setParameterIfChanged(int32_t index, float value)
{
    if (!m_module || m_module->getParameter(index) == value)
        return;
    m_module->setParameter(index, value);
}

void Q7ParamWrapper::setChunkText(int32_t id, const QString& text)
{
    if (!m_module)
        return;
    const QByteArray bytes = text.toUtf8();
    m_module->setChunk(id, bytes.constData(), bytes.size());
}

kiv::refptr<Property> Q7ParamWrapper::createParameterProperty(int32_t index, const QString& name,
                                                              bool followModule, float initial, int32_t kind,
                                                              const QStringList& names)
{
    return createBinding(index, name, kFlagsListed, initial, followModule, kind, names);
}

kiv::refptr<Property> Q7ParamWrapper::createParameterProperty(int32_t index, const QString& name,
                                                              bool followModule, int32_t kind,
                                                              const QStringList& names)
{
    return createBinding(index, name, kFlagsUnlisted, kNoInitial, followModule, kind, names);
}

kiv::refptr<Property> Q7ParamWrapper::createDisplayProperty(int32_t index, const QString& name,
                                                            const QStringList& names)
{
    return createBinding(index, name, kFlagsDisplay, kNoInitial, true, KindDisplayPercent, names);
}

kiv::refptr<Property> Q7ParamWrapper::createBinding(int32_t index, const QString& name, int flags,
                                                    float initial, bool followModule, int32_t kind,
                                                    const QStringList& names)
{
    if (!m_module || !m_owner)
        return {};
    const vxParameterInfo* row = m_module->getParameterInfo(index);
    if (!row || !row->type)
        return {};
    const vxParameterType& type = *row->type;

    ParameterBinding binding;
    binding.kind = kind;
    binding.index = index;
    binding.followModule = followModule ? 1 : 0;
    binding.applyToModule = (flags & kNeverPush) == 0;
    const bool hasInitial = initial > kNoInitial;
    const float v = hasInitial ? initial : row->defaultValue;

    State state;
    switch (kind) {
    case KindTwoState:
    case KindHold:
        state = State::makeTwoStateWithValue(v > 0.0f, v > 0.0f, "Off", "On", 0);
        if (kind == KindHold)
            state.type = StateType::ActionHold;
        break;
    case KindPercent:
        state = State::makeContinuousValue("%.2f %%", 0, nullptr, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case KindFinePercent:
        state = State::makeContinuousValue("%.6f %%", 0, nullptr, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case KindDisplayPercent:
        state = State::makeContinuousValue("%.0f %%", 0, nullptr, v, v, 0.0f, 100.0f, 0.0f);
        break;
    case KindBiLinear:
        BiLinearTranslator::createInitialState(state, "%.0f %%", v, v, 0.0f);
        break;
    case KindDecibels:
        state = State::makeParameter("%.1f dB", kDecibelCurve, 0, nullptr, v, v, 0.0f, 6.0f, 0.0f);
        break;
    case KindSemitones24:
        state = State::makeContinuousValue("%.2f Semi", 0, nullptr, v, v, -24.0f, 24.0f, 0.0f);
        break;
    case KindSemitones6:
        state = State::makeContinuousValue("%.2f Semi", 0, nullptr, v, v, -6.0f, 6.0f, 0.0f);
        break;
    case KindFloatType: {
        const auto* floatType = dynamic_cast<const vxParameterTypeFloat*>(&type);
        if (!floatType)
            return {};
        const QByteArray format = floatTypeFormat(*floatType).toUtf8();
        state = State::makeContinuousValue(format.constData(), 0, nullptr, v, v, floatType->getMinimum(),
                                           floatType->getMaximum(), 0.0f);
        break;
    }
    case KindNames: {
        if (!dynamic_cast<const vxParameterTypeString*>(&type))
            return {};
        if (!names.isEmpty())
            binding.names = names;
        const int32_t i = hasInitial ? int32_t(std::trunc(initial)) : type.normalizedToStep(v);
        const QStringList own = choiceNames(type);
        QStringList entries;
        if (names.size() == own.size()) {
            for (const QString& entry : names)
                if (entry != QLatin1String(kHiddenName))
                    entries << entry;
        } else {
            entries = own;
        }
        state = State::fromQStringListWithIndex(entries, i, i, 1);
        break;
    }
    case KindIntegers: {
        if (!dynamic_cast<const vxParameterTypeInt*>(&type) ||
            dynamic_cast<const vxParameterTypeString*>(&type))
            return {};
        const int32_t steps = type.getStepCount();
        const int32_t top = type.normalizedToStep(1.0f);
        const int32_t bottom = top - steps;
        QStringList entries;
        for (int32_t n = bottom; n <= top; ++n)
            entries << QString::number(n);
        const int32_t i = hasInitial ? int32_t(std::trunc(initial)) : type.normalizedToStep(v) - bottom;
        state = State::fromQStringListWithIndex(entries, i, i, 1);
        break;
    }
    default:
        return {};
    }

    binding.property = m_owner->createProperty(name.toStdString(), state, flags);
    if (!binding.property)
        return {};
    const kiv::refptr<StateMap> map = m_owner->stateMap();
    // While a state file is loading the property may hold a stored value,
    // which wins over the module's.
    if (!(map && map->restorer()))
        updateFromModule(binding);
    pushToModule(binding);
    m_bindings[index] = binding;
    return binding.property;
}

void Q7ParamWrapper::insertBinding(const ParameterBinding& binding)
{
    if (binding.property)
        m_bindings[binding.index] = binding;
}

kiv::refptr<Property> Q7ParamWrapper::createChunkProperty(int32_t id, const QString& name, bool unlisted,
                                                          bool applyToModule)
{
    if (!m_owner)
        return {};
    const int flags = unlisted ? StateNode::Observe : kFlagsListed;
    ChunkBinding binding{id, applyToModule,
                         m_owner->createProperty(name.toStdString(), State::makeStringLiteral(""), flags)};
    if (!binding.property)
        return {};
    updateChunkProperty(binding);
    m_chunkBindings.push_back(binding);
    return binding.property;
}

void Q7ParamWrapper::updateChunkProperty(const ChunkBinding& binding)
{
    if (!m_module || !binding.property)
        return;
    int32_t length = 0;
    const char* text = m_module->getChunk(binding.id, &length);
    if (!text || length == 0)
        return;
    // Up to the NUL, never past the length the module gave.
    const void* nul = length > 0 ? std::memchr(text, 0, size_t(length)) : nullptr;
    const int32_t n = nul ? int32_t(static_cast<const char*>(nul) - text) : int32_t(std::strlen(text));
    if (auto translator = binding.property->getTranslator<StringTranslator>())
        translator->setString(QString::fromUtf8(text, length > 0 && !nul ? length : n));
}

void Q7ParamWrapper::notify(vxDSP* sender, int32_t kind, int32_t index, float, int32_t, int32_t)
{
    moduleChanged(sender, kind, index);
}

void Q7ParamWrapper::moduleChanged(vxDSP* sender, int32_t kind, int32_t index)
{
    if (!sender || sender != m_module)
        return;
    switch (kind) {
    case vxObserver::kReleased:
        // The proxy has forgotten the module; so does the wrapper, so that no
        // later property change reaches a module that is gone.
        m_module = nullptr;
        break;
    case vxObserver::kParameterSet:
    case vxObserver::kParameterChanged: {
        const auto it = m_bindings.find(index);
        if (it != m_bindings.end() && (kind == vxObserver::kParameterChanged || it->second.followModule)) {
            const ParameterBinding binding = it->second; // the update may re-enter and edit the map
            updateFromModule(binding);
        }
        break;
    }
    case vxObserver::kChunkChanged: {
        const std::vector<ChunkBinding> chunks = m_chunkBindings;
        for (const ChunkBinding& binding : chunks)
            if (binding.id == index)
                updateChunkProperty(binding);
        break;
    }
    default:
        break;
    }
}

float Q7ParamWrapper::getValueFromTranslator(Property* property)
{
    switch (property ? property->getState().type : StateType::NoValue) {
    case StateType::NormalizedFloat:
    case StateType::BiLinear:
        if (auto t = property->getTranslator<NormalizedFloatTranslator>())
            return t->value();
        break;
    case StateType::TwoState:
    case StateType::ActionHold:
    case StateType::ActionTrigger:
        if (auto t = property->getTranslator<TwoStateTranslator>())
            return t->state() ? 1.0f : 0.0f;
        break;
    case StateType::StringList:
        if (auto t = property->getTranslator<StringListTranslator>())
            return t->value();
        break;
    default:
        break;
    }
    throw std::runtime_error(kFaultyTranslator);
}

void Q7ParamWrapper::updateFromModule(const ParameterBinding& binding)
{
    if (!m_module || !binding.property)
        return;
    Property* property = binding.property.get();
    const float m = m_module->getParameter(binding.index);
    const int32_t kind = binding.kind;

    if (kind == KindTwoState || kind == KindHold) {
        if (auto t = property->getTranslator<TwoStateTranslator>())
            if (t->state() != (m > 0.5f))
                t->toggle(m > 0.5f);
        return;
    }
    if (isContinuousKind(kind)) {
        if (auto t = property->getTranslator<NormalizedFloatTranslator>()) {
            const float limit = kind == KindFinePercent ? kFineRelativeLimit : kCoarseRelativeLimit;
            if (!nearlyEqual(m, t->value(), limit))
                t->setValue(m, 0, 0);
        }
        return;
    }
    switch (kind) {
    case KindUnnormalized:
        if (auto t = property->getTranslator<NormalizedFloatTranslator>())
            if (!nearlyEqual(m, t->unnormalized(), kCoarseRelativeLimit))
                t->setUnnormalized(m, 0);
        return;
    case KindSemitones24:
    case KindSemitones6:
        if (auto t = property->getTranslator<NormalizedFloatTranslator>()) {
            const float o = squareLawToProperty(m);
            if (std::fabs(o - t->value()) > kSquareLawLimit)
                t->setValue(o, 0, 0);
        }
        return;
    case KindNames:
    case KindIntegers: {
        const vxParameterType* type = parameterType(binding.index);
        if (!type)
            return;
        int32_t n = type->normalizedToStep(m);
        if (kind == KindIntegers)
            n -= type->normalizedToStep(1.0f) - type->getStepCount();
        if (auto t = property->getTranslator<StringListTranslator>())
            if (n != t->index())
                t->setIndex(n);
        return;
    }
    case KindAnyTranslator:
        switch (property->getState().type) {
        case StateType::NormalizedFloat:
        case StateType::BiLinear:
            if (auto t = property->getTranslator<NormalizedFloatTranslator>())
                if (std::fabs(t->value() - m) > kCoarseRelativeLimit)
                    t->setValue(m, 0, 0);
            return;
        case StateType::TwoState:
        case StateType::ActionHold:
        case StateType::ActionTrigger:
            if (auto t = property->getTranslator<TwoStateTranslator>())
                if (t->state() != (m > 0.5f))
                    t->toggle(m > 0.5f);
            return;
        case StateType::StringList: {
            const vxParameterType* type = parameterType(binding.index);
            if (!type)
                return;
            const int32_t n = type->normalizedToStep(m) - type->getFirstStep();
            if (auto t = property->getTranslator<StringListTranslator>())
                if (n != t->index())
                    t->setIndex(n);
            return;
        }
        default:
            throw std::runtime_error(kFaultyTranslator);
        }
    case KindVxParam: {
        // Only made for parameters with a type; one without shows no text.
        const vxParameterInfo* row = m_module->getParameterInfo(binding.index);
        if (!row || !row->type)
            return;
        char value[kTextBufferBytes] = {};
        char unit[kTextBufferBytes] = {};
        row->type->valueToString(value, m);
        row->type->unitString(unit, m);
        value[kTextBufferBytes - 1] = unit[kTextBufferBytes - 1] = 0;
        const QByteArray text = QByteArray(value) + QByteArray(unit);
        property->applyFilteredChange(
            VxParamTranslator::makeState(m, row->defaultValue, row->type->getStepCount(), text), true);
        return;
    }
    default:
        return;
    }
}

void Q7ParamWrapper::pushToModule(const ParameterBinding& binding)
{
    if (!m_module || !binding.property)
        return;
    Property* property = binding.property.get();
    const int32_t kind = binding.kind;
    float v = 0.0f;

    if (kind == KindTwoState || kind == KindHold) {
        auto t = property->getTranslator<TwoStateTranslator>();
        if (!t)
            return;
        v = t->state() ? 1.0f : 0.0f;
    } else if (isContinuousKind(kind) || kind == KindUnnormalized || kind == KindSemitones24 ||
               kind == KindSemitones6) {
        auto t = property->getTranslator<NormalizedFloatTranslator>();
        if (!t)
            return;
        if (kind == KindUnnormalized)
            v = t->unnormalized();
        else if (kind == KindSemitones24 || kind == KindSemitones6)
            v = squareLawToModule(t->value());
        else
            v = t->value();
    } else if (kind == KindNames || kind == KindIntegers) {
        const vxParameterType* type = parameterType(binding.index);
        auto t = property->getTranslator<StringListTranslator>();
        if (!type || !t)
            return;
        const int32_t i = t->index();
        if (kind == KindIntegers) {
            v = type->stepToNormalized(i + type->normalizedToStep(1.0f) - type->getStepCount());
        } else {
            int32_t position = i;
            if (!binding.names.isEmpty()) {
                // The (i + 1)-th shown name, counting past the hidden ones.
                position = binding.names.size();
                int32_t shown = -1;
                for (int32_t p = 0; p < binding.names.size(); ++p)
                    if (binding.names.at(p) != QLatin1String(kHiddenName) && ++shown == i) {
                        position = p;
                        break;
                    }
            }
            v = type->stepToNormalized(position);
        }
    } else if (kind == KindAnyTranslator) {
        v = getValueFromTranslator(property);
    } else if (kind == KindVxParam) {
        auto t = property->getTranslator<VxParamTranslator>();
        if (!t)
            return;
        v = t->value();
    } else {
        return;
    }
    setParameterIfChanged(binding.index, v);
}

void Q7ParamWrapper::stateChanged(Property* property)
{
    if (!property)
        return;
    const kiv::refptr<Translator> translator = property->getTranslator();
    if (auto* external = dynamic_cast<ExternalControllerTranslator*>(translator.get()))
        if (external->lastChangeType() > kLastValueChangeType)
            return;

    if (m_panic.load()) {
        qCWarning(lcStateMapTranslator) << "Panic break active for" << property->path().c_str();
        if (m_depth.fetch_sub(1) == 0)
            m_panic.store(0);
        return;
    }

    const int32_t d = m_depth.fetch_add(1);
    struct DepthGuard
    {
        std::atomic<int32_t>& depth;
        ~DepthGuard() { depth.fetch_sub(1); }
    } guard{m_depth};

    if (d > kRecursionWarnDepth)
        qCWarning(lcStateMapTranslator) << "Recursion warning:" << property->path().c_str();
    if (d > kRecursionAbortDepth) {
        qCWarning(lcStateMapTranslator) << "Recursion getting out of hand, aborting stack ...";
        m_panic.store(1);
        return;
    }

    for (const auto& entry : m_bindings)
        if (entry.second.property.get() == property && entry.second.applyToModule) {
            const ParameterBinding binding = entry.second; // the push may re-enter and edit the map
            pushToModule(binding);
            return;
        }

    for (const ChunkBinding& binding : m_chunkBindings) {
        if (binding.property.get() != property || !binding.applyToModule)
            continue;
        if (!m_module)
            return;
        auto strings = property->getTranslator<StringTranslator>();
        const QString text = strings ? strings->string() : QString();
        const QByteArray bytes = text.toUtf8();
        int32_t length = 0;
        const char* current = m_module->getChunk(binding.id, &length);
        if (current && length != 0 && length == bytes.size() &&
            std::memcmp(current, bytes.constData(), size_t(length)) == 0)
            return;
        setChunkText(binding.id, text);
        return;
    }
}

