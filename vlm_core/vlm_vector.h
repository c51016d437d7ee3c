// CVector, the engine's fixed-size vectors of two to four int or float components, and CQuaternion.
#pragma once

#include <cmath>
#include <type_traits>

namespace VlmVectorImpl
{

// The components as named members x, y, z, w, stored one after the other.
template <typename T, int N>
struct SStorage;

template <typename T>
struct SStorage<T, 2>
{
    T x{}, y{};
    static constexpr T SStorage::*kMembers[] = {&SStorage::x, &SStorage::y};
};

template <typename T>
struct SStorage<T, 3>
{
    T x{}, y{}, z{};
    static constexpr T SStorage::*kMembers[] = {&SStorage::x, &SStorage::y, &SStorage::z};
};

template <typename T>
struct SStorage<T, 4>
{
    T x{}, y{}, z{}, w{};
    static constexpr T SStorage::*kMembers[] = {&SStorage::x, &SStorage::y, &SStorage::z, &SStorage::w};
};

} // namespace VlmVectorImpl

template <typename T, int N>
class CVector : public VlmVectorImpl::SStorage<T, N>
{
    using Storage = VlmVectorImpl::SStorage<T, N>;

public:
    static constexpr int kSize = N;

    // All components zero.
    constexpr CVector() = default;
    template <typename... TArgs>
    requires(sizeof...(TArgs) == N &&
             (std::is_convertible_v<TArgs, T> && ...)) constexpr CVector(TArgs... components)
        : Storage{static_cast<T>(components)...}
    {
    }

    constexpr T& operator[](int index) { return this->*Storage::kMembers[index]; }
    constexpr const T& operator[](int index) const { return this->*Storage::kMembers[index]; }

    // Component by component; a float component that is not a number makes the vectors unequal.
    friend constexpr bool operator==(const CVector& a, const CVector& b)
    {
        for (int i = 0; i < N; ++i)
            if (!(a[i] == b[i]))
                return false;
        return true;
    }

    CVector& operator+=(const CVector& other)
    {
        return Apply(other, [](T& a, T b) { a += b; });
    }
    CVector& operator-=(const CVector& other)
    {
        return Apply(other, [](T& a, T b) { a -= b; });
    }
    CVector& operator*=(T factor)
    {
        for (int i = 0; i < N; ++i)
            (*this)[i] *= factor;
        return *this;
    }

    friend CVector operator+(CVector a, const CVector& b) { return a += b; }
    friend CVector operator-(CVector a, const CVector& b) { return a -= b; }
    friend CVector operator*(CVector a, T factor) { return a *= factor; }
    friend CVector operator*(T factor, CVector a) { return a *= factor; }
    CVector operator-() const { return *this * T(-1); }

    T Dot(const CVector& other) const
    {
        T sum = T(0);
        for (int i = 0; i < N; ++i)
            sum += (*this)[i] * other[i];
        return sum;
    }

    float Length() const { return std::sqrt(static_cast<float>(Dot(*this))); }

private:
    template <typename F>
    CVector& Apply(const CVector& other, F operation)
    {
        for (int i = 0; i < N; ++i)
            operation((*this)[i], other[i]);
        return *this;
    }
};

using CVector2i = CVector<int, 2>;
using CVector3i = CVector<int, 3>;
using CVector4i = CVector<int, 4>;
using CVector2f = CVector<float, 2>;
using CVector3f = CVector<float, 3>;
using CVector4f = CVector<float, 4>;

static_assert(sizeof(CVector3f) == 3 * sizeof(float) && sizeof(CVector2i) == 2 * sizeof(int),
              "vectors are their components and nothing else");

inline CVector3f Cross(const CVector3f& a, const CVector3f& b)
{
    return CVector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The vector divided by its length; a vector of length exactly 0 gives (0, 0, 0).
inline CVector3f NormalizeVector3(const CVector3f& vector)
{
    const float length = vector.Length();
    if (length == 0.0f)
        return CVector3f();
    return CVector3f(vector.x / length, vector.y / length, vector.z / length);
}

// A rotation as four floats x, y, z, w; the identity is (0, 0, 0, 1).
struct CQuaternion
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    friend bool operator==(const CQuaternion&, const CQuaternion&) = default;
};
