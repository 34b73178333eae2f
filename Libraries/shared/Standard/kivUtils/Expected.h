// A result that holds either a value or an error, for operations whose
// failure is an ordinary outcome the caller decides on (a drive whose
// database cannot be opened) rather than an exception.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace kiv
{
template <class E>
struct unexpected
{
    E error;
};

template <class E>
unexpected<E> makeUnexpected(E error)
{
    return unexpected<E>{std::move(error)};
}

// A default-constructed result holds neither; reading the value or the error
// of such a result is a broken contract and throws std::logic_error, as does
// reading the side it does not hold.
template <class T, class E>
class expected
{
public:
    expected() = default;
    expected(T value)
        : m_state(std::in_place_index<1>, std::move(value))
    {
    }
    expected(unexpected<E> error)
        : m_state(std::in_place_index<2>, std::move(error.error))
    {
    }

    bool hasValue() const { return m_state.index() == 1; }
    bool hasError() const { return m_state.index() == 2; }
    bool isValueless() const { return m_state.index() == 0; }
    explicit operator bool() const { return hasValue(); }

    T& value()
    {
        check(hasValue(), "valid()");
        return std::get<1>(m_state);
    }
    const T& value() const
    {
        check(hasValue(), "valid()");
        return std::get<1>(m_state);
    }
    const E& error() const
    {
        check(hasError(), "!valid()");
        return std::get<2>(m_state);
    }

private:
    void check(bool holds, const char* condition) const
    {
        if (isValueless())
            throw std::logic_error(std::string("p\nPostcondition failed\n") + __FILE__);
        if (!holds)
            throw std::logic_error(std::string(condition) + "\nPrecondition failed\n" + __FILE__);
    }

    std::variant<std::monostate, T, E> m_state;
};
} // namespace kiv
