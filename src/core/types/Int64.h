#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <type_traits>

class Int64;

template <class T>
concept Int64Operand = std::same_as<std::remove_cvref_t<T>, Int64> || std::integral<std::remove_cvref_t<T>>;

template <class A, class B>
concept Int64Operands = Int64Operand<A> && Int64Operand<B> &&
    (std::same_as<std::remove_cvref_t<A>, Int64> || std::same_as<std::remove_cvref_t<B>, Int64>);

// The signed 64-bit value of every size, position, byte count and time. Arithmetic wraps as two's
// complement instead of overflowing, and dividing by zero gives the dividend back, so a bad count
// read from a file can never stop the program.
class Int64 {
public:
    constexpr Int64() = default;
    constexpr Int64(int64_t value) : fValue(value) {}
    constexpr operator int64_t() const { return fValue; }
    constexpr int64_t Value() const { return fValue; }

    // Microseconds of a steady clock; only differences of two readings mean anything.
    static Int64 Microseconds();

    static constexpr Int64 Add(Int64 a, Int64 b) { return Wrap(uint64_t(a.fValue) + uint64_t(b.fValue)); }
    static constexpr Int64 Subtract(Int64 a, Int64 b)
    {
        return Wrap(uint64_t(a.fValue) - uint64_t(b.fValue));
    }
    static constexpr Int64 Multiply(Int64 a, Int64 b)
    {
        return Wrap(uint64_t(a.fValue) * uint64_t(b.fValue));
    }
    static constexpr Int64 Divide(Int64 a, Int64 b)
    {
        if (b.fValue == 0)
            return a;
        if (b.fValue == -1)  // the one quotient that overflows
            return Subtract(0, a);
        return a.fValue / b.fValue;
    }
    static constexpr Int64 Remainder(Int64 a, Int64 b)
    {
        if (b.fValue == 0)
            return a;
        if (b.fValue == -1)
            return 0;
        return a.fValue % b.fValue;
    }

    constexpr Int64 operator-() const { return Subtract(0, *this); }
    constexpr Int64 operator+() const { return *this; }
    constexpr Int64 operator~() const { return ~fValue; }

    constexpr Int64& operator+=(Int64 other) { return *this = Add(*this, other); }
    constexpr Int64& operator-=(Int64 other) { return *this = Subtract(*this, other); }
    constexpr Int64& operator*=(Int64 other) { return *this = Multiply(*this, other); }
    constexpr Int64& operator/=(Int64 other) { return *this = Divide(*this, other); }
    constexpr Int64& operator%=(Int64 other) { return *this = Remainder(*this, other); }
    constexpr Int64& operator&=(Int64 other) { return *this = fValue & other.fValue; }
    constexpr Int64& operator|=(Int64 other) { return *this = fValue | other.fValue; }
    constexpr Int64& operator^=(Int64 other) { return *this = fValue ^ other.fValue; }
    constexpr Int64& operator<<=(int shift) { return *this = Wrap(uint64_t(fValue) << (shift & 63)); }
    constexpr Int64& operator>>=(int shift) { return *this = fValue >> (shift & 63); }
    constexpr Int64& operator++() { return *this += 1; }
    constexpr Int64& operator--() { return *this -= 1; }
    constexpr Int64 operator++(int)
    {
        const Int64 before = *this;
        *this += 1;
        return before;
    }
    constexpr Int64 operator--(int)
    {
        const Int64 before = *this;
        *this -= 1;
        return before;
    }

private:
    static constexpr Int64 Wrap(uint64_t bits) { return static_cast<int64_t>(bits); }

    int64_t fValue = 0;
};

// Mixed with plain integers, the result is an Int64 with the rules above.
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator+(A a, B b)
{
    return Int64::Add(Int64(int64_t(a)), Int64(int64_t(b)));
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator-(A a, B b)
{
    return Int64::Subtract(Int64(int64_t(a)), Int64(int64_t(b)));
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator*(A a, B b)
{
    return Int64::Multiply(Int64(int64_t(a)), Int64(int64_t(b)));
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator/(A a, B b)
{
    return Int64::Divide(Int64(int64_t(a)), Int64(int64_t(b)));
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator%(A a, B b)
{
    return Int64::Remainder(Int64(int64_t(a)), Int64(int64_t(b)));
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator&(A a, B b)
{
    return int64_t(a) & int64_t(b);
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator|(A a, B b)
{
    return int64_t(a) | int64_t(b);
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr Int64 operator^(A a, B b)
{
    return int64_t(a) ^ int64_t(b);
}
constexpr Int64 operator<<(Int64 a, int shift)
{
    return a <<= shift;
}
constexpr Int64 operator>>(Int64 a, int shift)
{
    return a >>= shift;
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr bool operator==(A a, B b)
{
    return int64_t(a) == int64_t(b);
}
template <class A, class B>
requires Int64Operands<A, B>
constexpr auto operator<=>(A a, B b)
{
    return int64_t(a) <=> int64_t(b);
}
