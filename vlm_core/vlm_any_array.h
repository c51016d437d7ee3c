// CVlmAnyArray: a bag of type-erased values holding at most one value per type, found by type.
#pragma once

#include "vlm_core/vlm_any.h"
#include "vlm_core/vlm_array.h"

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
        CVlmAny<32>* added = m_Values.Emplace(m_Values.GetSize());
        added->Set(value);
        return added->Get<T>();
    }

    template <typename T>
    T* GetOrCreate()
    {
        if (T* held = Find<T>())
            return held;
        return Set(T());
    }

    // Destroys the value of type T, if one is held; the later values move down.
    template <typename T>
    void Remove()
    {
        for (int i = 0; i < m_Values.GetSize(); ++i)
        {
            if (m_Values[i].Get<T>())
            {
                m_Values[i].Reset();
                m_Values.EraseRange(i, i + 1);
                return;
            }
        }
    }

    // Keeps the capacity.
    void Clear()
    {
        for (Value& value : m_Values)
            value.Reset();
        m_Values.Clear();
    }

    int GetCount() const { return m_Values.GetSize(); }
    const Value& GetAt(int index) const { return m_Values[index]; }

private:
    CVlmArray<Value> m_Values;
};
