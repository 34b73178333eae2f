#pragma once
// The framework's exceptions and result codes. Exceptions are for programming
// errors and broken invariants only; expected failures are NXRESULT codes.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace NX {

using NXRESULT = int32_t;

inline constexpr NXRESULT NX_OK = 0;
inline constexpr NXRESULT NX_E_NOTIMPL = static_cast<NXRESULT>(0x80000001u);
inline constexpr NXRESULT NX_E_OUTOFMEMORY = static_cast<NXRESULT>(0x80000002u);
inline constexpr NXRESULT NX_E_INVALIDARG = static_cast<NXRESULT>(0x80000003u);
inline constexpr NXRESULT NX_E_NOINTERFACE = static_cast<NXRESULT>(0x80000004u);
inline constexpr NXRESULT NX_E_FAIL = static_cast<NXRESULT>(0x80000008u);
inline constexpr NXRESULT NX_E_UNEXPECTED = static_cast<NXRESULT>(0x8000ffffu);

inline constexpr bool NX_FAILED(NXRESULT code) { return code < 0; }
inline constexpr bool NX_SUCCEEDED(NXRESULT code) { return code >= 0; }

// "NXRESULT = " and the code in lower-case hexadecimal without leading zeros.
std::string FormatResultCodeMessage(NXRESULT code);

class ExceptionBase {
public:
    virtual ~ExceptionBase() = default;
    const char* GetMessage() const;
};

class FailedResultException : public std::exception {
public:
    explicit FailedResultException(std::string text) : mText(std::move(text)) {}
    const char* what() const noexcept override { return mText.c_str(); }

private:
    std::string mText;
};

template <class E> struct ExceptionKind;
template <> struct ExceptionKind<std::logic_error> { static constexpr const char* label = "Logic Error"; };
template <> struct ExceptionKind<std::runtime_error> { static constexpr const char* label = "Runtime Error"; };
template <> struct ExceptionKind<std::out_of_range> { static constexpr const char* label = "Out of Range"; };
template <> struct ExceptionKind<std::domain_error> { static constexpr const char* label = "Domain Error"; };
template <> struct ExceptionKind<std::invalid_argument> { static constexpr const char* label = "Invalid Argument"; };
template <> struct ExceptionKind<FailedResultException> { static constexpr const char* label = "Failed Result"; };

// Text layout shared by every throw site:
// "<kind> : <description> :  : <source> : Line <n>", or without a description
// "<kind> :  : <source> : Line <n>".
std::string BuildExceptionText(const char* kind, const char* description, const char* source, int line);

template <class E>
class Exception : public E, public ExceptionBase {
public:
    explicit Exception(const std::string& text) : E(text) {}

    [[noreturn]] static void ThrowFromCString(const char* text) { throw Exception<E>(std::string(text)); }
    [[noreturn]] static void Throw(const std::string& text) { throw Exception<E>(text); }

    [[noreturn]] static void ThrowAt(const char* description, const char* source, int line)
    {
        throw Exception<E>(BuildExceptionText(ExceptionKind<E>::label, description, source, line));
    }
};

// A failed-result check as the call sites write it.
[[noreturn]] void ThrowFailedResult(NXRESULT code, const char* source, int line);

} // namespace NX

#define NX_THROW(Kind, description) ::NX::Exception<Kind>::ThrowAt((description), __FILE__, __LINE__)
#define NX_THROW_IF_FAILED(expression)                                                             \
    do {                                                                                           \
        const ::NX::NXRESULT nxCheckedResult = (expression);                                       \
        if (::NX::NX_FAILED(nxCheckedResult))                                                      \
            ::NX::ThrowFailedResult(nxCheckedResult, __FILE__, __LINE__);                          \
    } while (false)
