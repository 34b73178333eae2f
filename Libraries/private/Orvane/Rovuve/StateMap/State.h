#pragma once

// The one value record of the state map: a type code, a byte size and a shared
// payload whose layout depends on the type code.
//
// Threads: a State may be copied on any thread; only the buffer's share count
// changes (atomically). Ownership: the payload is freed by its last holder.
// Never: change a payload after the State has been handed on. A change builds a
// new buffer (copyForWrite) so that snapshots held elsewhere stay valid.

#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

class QColor;
class QString;
class QStringList;
class QUrl;

// Value kinds, each held by one translator class, and the codes the state map
// itself handles.
namespace StateType {
enum : int32_t {
    NoValue = -1,
    NormalizedFloat = 0,
    TwoState = 1,
    ActionHold = 2,
    ActionTrigger = 3,
    StringList = 4,
    SelectableStringList = 5,
    ChildList = 6,
    DeltaAction = 7,
    String = 8,
    Ping = 9,
    Integer = 10,
    BiLinear = 11,
    Time = 12,
    Meter = 13,
    Double = 14,
    ByteArray = 15,
    Color = 16,
    Int64Array = 17,
    TimeCode = 18,
    TimeCodeLength = 19,
    Buffer = 20,
    VxParam = 21,
    NoTranslator = 22,
    BPCLane = 23,
    LockFreeRingBuffer = 24,
    StringMap = 25,
    PlatterMidi = 26,
    Url = 27,
    LastValueKind = 27,

    // Property metadata record (never held by a translator).
    Metadata = -10,

    // Change requests start here.
    FirstRequest = 1000,

    // Requests handled by the state map itself.
    FilterCountRequest = 4001,
    PropertyFlagsRequest = 4002,
};
} // namespace StateType

// Request codes; the payload of each is documented at the translator that
// accepts it.
namespace StateRequest {
enum : int32_t {
    IntegerSet = 1016,
    TwoStateSet = 1023,
    TwoStateShowSoft = 1024,
    TwoStateFlashing = 1025,
    TwoStateReset = 1026,
    TwoStateEditable = 1027,
    TwoStateLearnedExpression = 1028,
    TwoStateText = 1029,
    ChildListAdd = 1044,
    ChildListRemove = 1045,
    StringListIndex = 1046,
    StringListStoredIndex = 1047,
    StringListEditable = 1048,
    Ping = 1055,
    BPCLane = 1080,
};
} // namespace StateRequest

class State
{
public:
    using Buffer = std::shared_ptr<uint8_t[]>;

    int32_t type = StateType::NoValue;
    int32_t size = 0;
    Buffer data;

    State() = default;
    State(int32_t type, int32_t size, Buffer data);

    // A State with a payload of exactly `size` bytes, zero-filled. Named
    // "allocate" by the rest of the system; the caller fills the payload
    // through writable() before handing the State on.
    static State allocate(int32_t type, int32_t size);

    bool hasValue() const;
    const uint8_t* bytes() const { return data.get(); }
    // Only for a State the caller has just built and not yet handed on.
    uint8_t* writable() { return data.get(); }

    // A State with the same type and a private copy of the payload, resized to
    // newSize (bytes beyond the old size are zero). The result may be written.
    State copyForWrite() const;
    State copyForWrite(int32_t newSize) const;

    // Little-endian field access; reads outside the payload give T{}, writes
    // outside it are dropped, so a short payload from a peer cannot overrun
    // (the bound is tested without offset + size, which could wrap).
    template <class T> T read(int offset) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T value{};
        if (offset >= 0 && data && offset <= size - int(sizeof(T)))
            std::memcpy(&value, data.get() + offset, sizeof(T));
        return value;
    }
    template <class T> void write(int offset, T value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        if (offset >= 0 && data && offset <= size - int(sizeof(T)))
            std::memcpy(data.get() + offset, &value, sizeof(T));
    }

    // "State:\n\tType: %1\n\tSize: %2"
    QString toString() const;

    // --- builders -------------------------------------------------------

    static State makeString();
    static State makeStringLiteral(const char* text);
    static State makeStringLiteralFlagged(const char* text);
    static State makeStringFromBytes(const char* bytes, int length);
    static State makeStringFromBytesFlagged(const char* bytes, int length);
    static State makeUrl(const QUrl& url, uint8_t flagA, uint8_t flagB);

    static State makeTwoState(const char* offText, const char* onText, uint8_t value);
    static State makeTwoStatePreference(const char* offText, const char* onText);
    static State makeTwoStateWithValue(uint8_t state, uint8_t defaultState, const char* offText,
                                       const char* onText, uint8_t value);
    static State makeHoldAction(const char* offText, const char* onText, uint8_t value);
    static State makeAction(const char* offText, const char* onText);
    static State makeDefaultAction();

    // P value, Q default, R minimum, S maximum, T grid. `payloadOut` receives
    // the payload so the caller can fill the extension area of `extraSize`.
    static State makeContinuousValue(const char* format, int extraSize, uint8_t** payloadOut, float p,
                                     float q, float r, float s, float t);
    static State makeParameter(const char* format, int32_t curve, int extraSize, uint8_t** payloadOut,
                               float p, float q, float r, float s, float t);

    static State makeIntegerRange(int32_t minimum, int32_t maximum);
    static State makeIntegerRangeUnset(int32_t minimum, int32_t maximum);
    static State makeInteger(int32_t value, int32_t minimum, int32_t maximum);

    static State makeDeltaAction();
    static State makeColor(const QColor& color);
    static State makeColorFromString(const QString& text);
    static State makeDouble();
    static State makeDoubleMinusOne();
    static State makeTime();

    // `entries` holds `count` UTF-8 texts, each followed by a NUL.
    static State makeStringList(int32_t index, int32_t defaultIndex, const char* entries, int entryBytes,
                                int count, int extraSize, uint8_t wrap, uint8_t** payloadOut);
    static State fromQStringList(const QStringList& entries, int extraSize);
    static State fromQStringListWithIndex(const QStringList& entries, int32_t index, int32_t defaultIndex,
                                          uint8_t wrap);

    // Child lists (code 6): count 0, or the given names without type strings.
    static State makeChildList();
    static State fromChildNames(const QStringList& names);
};

// Payload layout shared by the controller-driven translators (two-state,
// action, continuous, integer, list …).
namespace ControllerHeader {
constexpr int kLastChangeTypeOffset = 0;
constexpr int kLastTakeOverTypeOffset = 4;
constexpr int kFlashingOffset = 8;
constexpr int kEditableOffset = 9;
constexpr int kCaughtOffset = 10;
constexpr int kShowSoftOffset = 11;
constexpr int kTimestampOffset = 16;
constexpr int kValueOffset = 24;
} // namespace ControllerHeader

// Two-state / action payload (codes 1, 2, 3).
namespace TwoStateLayout {
constexpr int kPayloadBytes = 160;
constexpr int kStateOffset = 24;
constexpr int kStateDefaultOffset = 25;
constexpr int kStoredStateOffset = 26;
constexpr int kIncDecTogglesOffset = 27;
constexpr int kFalseTextOffset = 28;
constexpr int kTrueTextOffset = 60;
constexpr int kTextBytes = 32;
constexpr int kLearnedExpressionOffset = 92;
constexpr int kLearnedExpressionBytes = 64;
constexpr int kStateTrueCountOffset = 156;
} // namespace TwoStateLayout

// Continuous value payload (code 0).
namespace ContinuousLayout {
constexpr int kBaseBytes = 88;
constexpr int kValueOffset = 24;
constexpr int kDefaultOffset = 28;
constexpr int kSoftValueOffset = 32;
constexpr int kStoredValueOffset = 36;
constexpr int kMinimumOffset = 40;
constexpr int kMaximumOffset = 44;
constexpr int kGridOffset = 48;
constexpr int kCurveOffset = 52;
constexpr int kFormatOffset = 56;
constexpr int kFormatBytes = 32;
} // namespace ContinuousLayout

// Integer payload (code 10).
namespace IntegerLayout {
constexpr int kPayloadBytes = 48;
constexpr int kValueOffset = 24;
constexpr int kDefaultOffset = 28;
constexpr int kStoredValueOffset = 32;
constexpr int kMinimumOffset = 36;
constexpr int kMaximumOffset = 40;
} // namespace IntegerLayout

// String-list payload (code 4 and the derived list codes).
namespace StringListLayout {
constexpr int kBaseBytes = 48;
constexpr int kCountOffset = 24;
constexpr int kDefaultIndexOffset = 28;
constexpr int kIndexOffset = 32;
constexpr int kStoredIndexOffset = 36;
constexpr int kWrapOffset = 40;
constexpr int kTableOffsetOffset = 44;
} // namespace StringListLayout

// Property metadata (code -10).
namespace MetadataLayout {
constexpr int kPayloadBytes = 12;
constexpr int kFilterCountOffset = 0;
constexpr int kFlagAOffset = 8;
constexpr int kFlagBOffset = 9;
} // namespace MetadataLayout

// String payload (codes 8 and 27): the text, then sendUnchanged, then editable.
namespace StringLayout {
constexpr int kFlagBytes = 2;
} // namespace StringLayout
