// CVlmAnyArray: a bag of type-erased values holding at most one value per type, found by type.
#pragma once

#include <vector>

#include "vlm_core/vlm_any.h"

class CVlmAnyArray
{
public:
    using Value = CVlmAny<32>;

    CVlmAnyArray() = default;
    ~CVlmAnyArray() { Clear(); }

    // Pointers handed out stay valid until the next Set that appends.
    template <typename T>
    T* Find()
    {
        for (Value& value : m_Values)
            if (T* held = value.Get<T>())
                return held;
        return nullptr;
    }
    template <typename T>
    const T* Find() const
    {
        for (const Value& value : m_Values)
            if (const T* held = value.Get<T>())
                return held;
        return nullptr;
    }

    template <typename T>
    T* Set(const T& value)
    {
        if (T* held = Find<T>())
        {
            *held = value;
            return held;
        }
        m_Values.emplace_back().Set(value);
        return m_Values.back().Get<T>();
    }

    // Keeps the capacity.
    void Clear()
    {
        for (Value& value : m_Values)
            value.Reset();
        m_Values.clear();
    }

    int GetCount() const { return static_cast<int>(m_Values.size()); }
    const Value& GetAt(int index) const { return m_Values[index]; }

private:
    std::vector<Value> m_Values;
};
