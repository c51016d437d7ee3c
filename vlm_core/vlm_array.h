// CVlmArray, the engine's growable array over a pluggable allocator, and the hybrid and static arrays
// that start on inline storage.
#pragma once

#include "vlm_core/vlm_allocator.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

template <typename T>
class CVlmArray
{
public:
    CVlmArray() : m_Allocator(&CVlmNewDeleteAllocator::GetInstance()) {}
    // A null allocator means the program-wide default.
    explicit CVlmArray(CVlmAllocator* allocator)
        : m_Allocator(allocator != nullptr ? allocator : &CVlmNewDeleteAllocator::GetInstance())
    {
    }
    // The copy always uses the default allocator and holds exactly the source's elements.
    CVlmArray(const CVlmArray& other) : CVlmArray() { InsertRange(0, other.m_Data, other.m_Size); }
    CVlmArray(CVlmArray&& other) : CVlmArray() { *this = std::move(other); }
    CVlmArray(CVlmArray&& other, CVlmAllocator* allocator) : CVlmArray(allocator)
    {
        *this = std::move(other);
    }
    // Checked here rather than at the class, so that a type may hold an array of itself.
    ~CVlmArray()
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__,
                      "array storage comes from the global operator new, which aligns no further");
        ReleaseStorage();
    }

    CVlmArray& operator=(const CVlmArray& other)
    {
        if (this != &other)
        {
            Assign(other.m_Data, other.m_Size);
        }
        return *this;
    }

    // With the same allocator the buffer changes hands and other ends with no storage; otherwise the
    // elements move one by one and other keeps its own (for example inline) storage, emptied.
    CVlmArray& operator=(CVlmArray&& other)
    {
        if (this == &other)
        {
            return *this;
        }
        if (m_Allocator == other.m_Allocator)
        {
            ReleaseStorage();
            std::swap(m_Data, other.m_Data);
            std::swap(m_Capacity, other.m_Capacity);
            std::swap(m_Size, other.m_Size);
        }
        else
        {
            AssignElements(other.m_Data, other.m_Size);
            other.Clear();
        }
        return *this;
    }

    int GetSize() const { return m_Size; }
    int GetCapacity() const { return m_Capacity; }
    bool IsEmpty() const { return m_Size == 0; }
    T* GetData() { return m_Data; }
    const T* GetData() const { return m_Data; }
    CVlmAllocator* GetAllocator() const { return m_Allocator; }

    T& operator[](int index) { return m_Data[index]; }
    const T& operator[](int index) const { return m_Data[index]; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }

    T* Insert(int index, const T& element) { return Emplace(index, element); }
    // Appending within the capacity is the common case and stays inline.
    T* Add(const T& element)
    {
        if (m_Size == m_Capacity)
            return Emplace(m_Size, element);
        T* slot = ::new (static_cast<void*>(m_Data + m_Size)) T(element);
        ++m_Size;
        return slot;
    }

    // Appends the element made from the arguments in place; within the capacity it stays inline.
    template <typename... TArgs>
    T* EmplaceBack(TArgs&&... args)
    {
        if (m_Size == m_Capacity)
            return Emplace(m_Size, std::forward<TArgs>(args)...);
        T* slot = ::new (static_cast<void*>(m_Data + m_Size)) T(std::forward<TArgs>(args)...);
        ++m_Size;
        return slot;
    }

    template <typename... TArgs>
    T* Emplace(int index, TArgs&&... args)
    {
        if (m_Size == m_Capacity)
        {
            std::pair<T*, int> grown = AllocateGrown(CheckedSum(m_Size, 1));
            // The new element is made before any old one moves, so an element of this array may be
            // passed in.
            try
            {
                ::new (static_cast<void*>(grown.first + index)) T(std::forward<TArgs>(args)...);
            }
            catch (...)
            {
                m_Allocator->Free(grown.first);
                throw;
            }
            RelocateRange(m_Data, m_Data + index, grown.first);
            RelocateRange(m_Data + index, m_Data + m_Size, grown.first + index + 1);
            InstallStorage(grown.first, grown.second);
            ++m_Size;
        }
        else
        {
            ::new (static_cast<void*>(m_Data + m_Size)) T(std::forward<TArgs>(args)...);
            ++m_Size;
            std::rotate(m_Data + index, m_Data + m_Size - 1, m_Data + m_Size);
        }
        return m_Data + index;
    }

    void InsertRange(int index, const T* source, int count)
    {
        if (count <= 0)
        {
            return;
        }
        const int needed = CheckedSum(m_Size, count);
        if (needed > m_Capacity)
        {
            std::pair<T*, int> grown = AllocateGrown(needed);
            try
            {
                ConstructRange(source, source + count, grown.first + index);
            }
            catch (...)
            {
                m_Allocator->Free(grown.first);
                throw;
            }
            RelocateRange(m_Data, m_Data + index, grown.first);
            RelocateRange(m_Data + index, m_Data + m_Size, grown.first + index + count);
            InstallStorage(grown.first, grown.second);
        }
        else
        {
            ConstructRange(source, source + count, m_Data + m_Size);
            std::rotate(m_Data + index, m_Data + m_Size, m_Data + needed);
        }
        m_Size = needed;
    }

    // Removes [first, last); returns the count removed and the address of position first.
    std::pair<int, T*> EraseRange(int first, int last)
    {
        const int count = last - first;
        if (count < 1)
        {
            return {0, m_Data + first};
        }
        std::move(m_Data + last, m_Data + m_Size, m_Data + first);
        DestroyRange(m_Data + m_Size - count, m_Data + m_Size);
        m_Size -= count;
        return {count, m_Data + first};
    }

    // Removes every element equal to value, keeping the order of the rest.
    int Remove(const T& value)
    {
        if (std::greater_equal<const T*>()(&value, m_Data) && std::less<const T*>()(&value, m_Data + m_Size))
        {
            // The compaction overwrites elements, so a value from this array is held apart first.
            const T held(value);
            return Remove(held);
        }
        int kept = 0;
        for (int i = 0; i < m_Size; ++i)
        {
            if (!(m_Data[i] == value))
            {
                if (kept != i)
                {
                    m_Data[kept] = std::move(m_Data[i]);
                }
                ++kept;
            }
        }
        return EraseRange(kept, m_Size).first;
    }

    bool RemoveFirst(const T& value)
    {
        const int index = Find(value);
        if (index < 0)
        {
            return false;
        }
        EraseRange(index, index + 1);
        return true;
    }

    int Find(const T& value) const
    {
        for (int i = 0; i < m_Size; ++i)
        {
            if (m_Data[i] == value)
            {
                return i;
            }
        }
        return -1;
    }

    // Keeps the buffer and its capacity.
    void Clear()
    {
        DestroyRange(m_Data, m_Data + m_Size);
        m_Size = 0;
    }

    // For arrays of owning pointers; keeps the buffer and its capacity.
    void DeleteAll()
    {
        static_assert(std::is_pointer_v<T>, "DeleteAll is for arrays of owning pointers");
        for (int i = 0; i < m_Size; ++i)
        {
            delete m_Data[i];
        }
        m_Size = 0;
    }

    // New elements are value-initialised: bytes become 0, records with an empty constructor keep
    // whatever the storage holds.
    void Resize(int size)
    {
        if (size <= m_Size)
        {
            DestroyRange(m_Data + size, m_Data + m_Size);
            m_Size = size;
            return;
        }
        if (size > m_Capacity)
        {
            std::pair<T*, int> grown = AllocateGrown(size);
            Reallocate(grown.first, grown.second);
        }
        if constexpr (std::is_nothrow_default_constructible_v<T>)
        {
            // Nothing can stop the loop halfway, so the size is stored once.
            for (int i = m_Size; i < size; ++i)
                ::new (static_cast<void*>(m_Data + i)) T();
            m_Size = size;
        }
        else
        {
            for (; m_Size < size; ++m_Size)
                ::new (static_cast<void*>(m_Data + m_Size)) T();
        }
    }

    void Assign(const T* source, int count) { AssignElements(source, count); }

    // Room for capacity elements in one block, so that growing up to it copies nothing; never
    // shrinks.
    void Reserve(int capacity)
    {
        if (capacity > m_Capacity)
        {
            Reallocate(AllocateElements(capacity), capacity);
        }
    }

    void Swap(CVlmArray& other)
    {
        if (this == &other)
        {
            return;
        }
        if (m_Allocator == other.m_Allocator)
        {
            std::swap(m_Data, other.m_Data);
            std::swap(m_Capacity, other.m_Capacity);
            std::swap(m_Size, other.m_Size);
            return;
        }
        CVlmArray temporary(std::move(other), m_Allocator);
        other = std::move(*this);
        *this = std::move(temporary);
    }

    bool operator==(const CVlmArray& other) const
    {
        return m_Size == other.m_Size && std::equal(begin(), end(), other.begin());
    }

    // Gives storage back: into the inline buffer when the elements fit there, else into a heap block of
    // exactly the size (none when empty).
    void ShrinkToFit()
    {
        if (auto* bufferAllocator = dynamic_cast<CVlmArrayBufAllocator<T>*>(m_Allocator))
        {
            T* inlineData = nullptr;
            int inlineCapacity = 0;
            bufferAllocator->GetInlineBuffer(this, &inlineData, &inlineCapacity);
            if (inlineData != nullptr)
            {
                if (m_Data == inlineData)
                {
                    return;
                }
                if (m_Size <= inlineCapacity)
                {
                    Reallocate(inlineData, inlineCapacity);
                    return;
                }
            }
        }
        if (m_Capacity == m_Size)
        {
            return;
        }
        if (m_Size == 0)
        {
            // Nothing to move: the storage is only given back.
            InstallStorage(nullptr, 0);
            return;
        }
        Reallocate(AllocateElements(m_Size), m_Size);
    }

protected:
    // Asks the allocator for max(needed, 2 x capacity) elements; does not install them.
    std::pair<T*, int> AllocateGrown(int needed)
    {
        const long long maxCapacity = INT_MAX / static_cast<long long>(sizeof(T));
        if (needed > maxCapacity)
        {
            throw std::bad_alloc();
        }
        const long long capacity = std::min(std::max<long long>(needed, 2LL * m_Capacity), maxCapacity);
        return {AllocateElements(static_cast<int>(capacity)), static_cast<int>(capacity)};
    }

    // Moves the live elements into the new storage and frees the old storage.
    void Reallocate(T* data, int capacity)
    {
        RelocateRange(m_Data, m_Data + m_Size, data);
        InstallStorage(data, capacity);
    }

    // Destroys the elements and frees the storage; used by the destructors, which must reach an inline
    // allocator while it still exists.
    void ReleaseStorage()
    {
        Clear();
        InstallStorage(nullptr, 0);
    }

    T* m_Data = nullptr;
    int m_Capacity = 0;
    int m_Size = 0;
    CVlmAllocator* m_Allocator;

private:
    static int CheckedSum(int size, int count)
    {
        if (count > INT_MAX - size)
        {
            throw std::bad_alloc();
        }
        return size + count;
    }

    T* AllocateElements(int count)
    {
        return static_cast<T*>(m_Allocator->Allocate(count * static_cast<int>(sizeof(T)), 0, alignof(T)));
    }

    void InstallStorage(T* data, int capacity)
    {
        if (m_Data != nullptr)
        {
            m_Allocator->Free(m_Data);
        }
        m_Data = data;
        m_Capacity = capacity;
    }

    static void DestroyRange(T* first, T* last)
    {
        if constexpr (!std::is_trivially_destructible_v<T>)
        {
            for (; first != last; ++first)
            {
                first->~T();
            }
        }
    }

    // Constructs [first, last) into raw storage: copies from const sources, moves from others.
    template <typename TSource>
    static void ConstructRange(TSource* first, TSource* last, T* destination)
    {
        if constexpr (std::is_trivially_copyable_v<T>)
        {
            if (first != last)
            {
                std::memcpy(static_cast<void*>(destination), first, (last - first) * sizeof(T));
            }
        }
        else
        {
            using TRef = std::conditional_t<std::is_const_v<TSource>, const T&, T&&>;
            for (; first != last; ++first, ++destination)
            {
                ::new (static_cast<void*>(destination)) T(static_cast<TRef>(*first));
            }
        }
    }

    // Moves [first, last) into raw storage and destroys the sources.
    static void RelocateRange(T* first, T* last, T* destination)
    {
        ConstructRange(first, last, destination);
        DestroyRange(first, last);
    }

    // Makes this array hold count elements taken from source: copies from const sources, moves from
    // others. New storage is taken before anything changes.
    template <typename TSource>
    void AssignElements(TSource* source, int count)
    {
        using TRef = std::conditional_t<std::is_const_v<TSource>, const T&, T&&>;
        if (count <= m_Size)
        {
            for (int i = 0; i < count; ++i)
            {
                m_Data[i] = static_cast<TRef>(source[i]);
            }
            DestroyRange(m_Data + count, m_Data + m_Size);
        }
        else if (count <= m_Capacity)
        {
            for (int i = 0; i < m_Size; ++i)
            {
                m_Data[i] = static_cast<TRef>(source[i]);
            }
            ConstructRange(source + m_Size, source + count, m_Data + m_Size);
        }
        else
        {
            std::pair<T*, int> grown = AllocateGrown(count);
            try
            {
                ConstructRange(source, source + count, grown.first);
            }
            catch (...)
            {
                m_Allocator->Free(grown.first);
                throw;
            }
            Clear();
            InstallStorage(grown.first, grown.second);
        }
        m_Size = count;
    }
};

// An array followed directly by the allocator that lends it inline room; it starts on that room and
// stays on the heap once it has outgrown it, until ShrinkToFit.
template <typename T, typename TAllocator>
class CVlmInlineArray : public CVlmArray<T>
{
public:
    CVlmInlineArray() { AttachInlineStorage(); }
    CVlmInlineArray(const CVlmInlineArray& other) : CVlmInlineArray()
    {
        this->InsertRange(0, other.GetData(), other.GetSize());
    }
    explicit CVlmInlineArray(const CVlmArray<T>& other) : CVlmInlineArray()
    {
        this->InsertRange(0, other.GetData(), other.GetSize());
    }
    CVlmInlineArray(CVlmInlineArray&& other) : CVlmInlineArray()
    {
        CVlmArray<T>::operator=(std::move(other));
    }
    explicit CVlmInlineArray(CVlmArray<T>&& other) : CVlmInlineArray()
    {
        CVlmArray<T>::operator=(std::move(other));
    }
    // The allocator member goes before the common destructor runs, so the storage is released here.
    ~CVlmInlineArray() { this->ReleaseStorage(); }

    CVlmInlineArray& operator=(const CVlmInlineArray& other)
    {
        CVlmArray<T>::operator=(other);
        return *this;
    }
    CVlmInlineArray& operator=(CVlmInlineArray&& other)
    {
        CVlmArray<T>::operator=(std::move(other));
        return *this;
    }
    CVlmInlineArray& operator=(const CVlmArray<T>& other)
    {
        CVlmArray<T>::operator=(other);
        return *this;
    }
    CVlmInlineArray& operator=(CVlmArray<T>&& other)
    {
        CVlmArray<T>::operator=(std::move(other));
        return *this;
    }

    bool IsInline() const { return this->m_Data == m_InlineAllocator.GetStorage(); }

private:
    void AttachInlineStorage()
    {
        // Set here rather than in the base's constructor: the allocator exists only from now on.
        this->m_Allocator = &m_InlineAllocator;
        m_InlineAllocator.GetInlineBuffer(this, &this->m_Data, &this->m_Capacity);
    }

    TAllocator m_InlineAllocator;
};

template <typename T, int N>
using CVlmHybridArray = CVlmInlineArray<T, CVlmHybridArrayAllocator<T, N>>;

template <typename T, int N>
using CVlmStaticArray = CVlmInlineArray<T, CVlmStaticArrayAllocator<T, N>>;
