// CVlmAny: a type-erased value identified by the address of a static per-type record, with its visitors.
#pragma once

#include <cassert>
#include <concepts>
#include <cstddef>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

// A visitor derives from CVlmAnyVisitor and from one CVlmAnyTypedVisitor<T> per type it takes.
class CVlmAnyVisitor
{
public:
    virtual ~CVlmAnyVisitor() = default;
};

template <typename T>
class CVlmAnyTypedVisitor
{
public:
    virtual void Visit(const T* value) = 0;

protected:
    ~CVlmAnyTypedVisitor() = default;
};

// Types that have an equality operator but must never compare equal as values (descriptions whose
// identity matters) specialise this to true_type. Types without an equality operator never compare
// equal anyway.
template <typename T>
struct SVlmAnyNeverEqual : std::false_type
{
};

namespace VlmAnyImpl
{

// The stored type of an empty value.
struct SVlmAnyEmpty
{
};

// The room a value keeps in place. The small form of the tweakables holds one pointer, so it is
// never smaller than a pointer.
template <int N>
inline constexpr std::size_t kStorageSize = N < static_cast<int>(sizeof(void*)) ? sizeof(void*) : N;
inline constexpr std::size_t kStorageAlign = alignof(void*) > alignof(long long) ? alignof(void*)
                                                                                 : alignof(long long);

// One record per stored type; a value holds T exactly when its record is T's record. Construction
// slots take the source value first and the destination storage second; comparisons take the left
// storage first.
struct SAnyType
{
    virtual void CopyConstruct(const void* value, void* storage) const = 0;
    virtual void MoveConstruct(void* value, void* storage) const = 0;
    virtual void Destroy(void* storage) const = 0;
    virtual void CopyAssign(const void* value, void* storage) const = 0;
    virtual void MoveAssign(void* value, void* storage) const = 0;
    virtual const void* GetPointer(const void* storage) const = 0;
    virtual void* GetPointer(void* storage) const = 0;
    virtual bool Equals(const void* a, const void* b) const = 0;
    virtual bool EqualsValue(const void* storage, const void* value) const = 0;
    virtual bool Accept(const void* storage, CVlmAnyVisitor* visitor) const = 0;

protected:
    ~SAnyType() = default;
};

template <typename T>
bool ValuesEqual(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, SVlmAnyEmpty>)
        return true;
    else if constexpr (SVlmAnyNeverEqual<T>::value || !std::equality_comparable<T>)
        return false;
    else
        return a == b;
}

// Copying a type that cannot be copied is never done by the engine; reaching it is a programming fault.
template <typename T>
void CopyConstructAt(void* where, const T& value)
{
    if constexpr (std::is_copy_constructible_v<T>)
        ::new (where) T(value);
    else
        (assert(!"copying a non-copyable value"), std::terminate());
}

template <typename T>
void MoveConstructAt(void* where, T& value)
{
    if constexpr (std::is_move_constructible_v<T>)
        ::new (where) T(std::move(value));
    else
        (assert(!"moving a non-movable value"), std::terminate());
}

template <typename T>
void CopyAssignTo(T& target, const T& value)
{
    if constexpr (std::is_copy_assignable_v<T>)
        target = value;
    else if constexpr (!std::is_same_v<T, SVlmAnyEmpty>)
        (assert(!"assigning a non-copyable value"), std::terminate());
}

template <typename T>
void MoveAssignTo(T& target, T& value)
{
    if constexpr (std::is_move_assignable_v<T>)
        target = std::move(value);
    else if constexpr (!std::is_same_v<T, SVlmAnyEmpty>)
        (assert(!"assigning a non-movable value"), std::terminate());
}

// Shared by both record kinds: everything that only needs the value's address.
template <typename T>
struct SAnyTypeCommon : SAnyType
{
    void CopyAssign(const void* value, void* storage) const override
    {
        CopyAssignTo(*static_cast<T*>(GetPointer(storage)), *static_cast<const T*>(value));
    }
    void MoveAssign(void* value, void* storage) const override
    {
        MoveAssignTo(*static_cast<T*>(GetPointer(storage)), *static_cast<T*>(value));
    }
    bool Equals(const void* a, const void* b) const override
    {
        return ValuesEqual(*static_cast<const T*>(GetPointer(a)), *static_cast<const T*>(GetPointer(b)));
    }
    bool EqualsValue(const void* storage, const void* value) const override
    {
        return ValuesEqual(*static_cast<const T*>(GetPointer(storage)), *static_cast<const T*>(value));
    }
    bool Accept(const void* storage, CVlmAnyVisitor* visitor) const override
    {
        auto* typed = dynamic_cast<CVlmAnyTypedVisitor<T>*>(visitor);
        if (!typed)
            return false;
        typed->Visit(static_cast<const T*>(GetPointer(storage)));
        return true;
    }
    using SAnyType::GetPointer;
};

// The value lives in the storage itself.
template <typename T, int N>
struct SAnyTypeInPlace final : SAnyTypeCommon<T>
{
    void CopyConstruct(const void* value, void* storage) const override
    {
        if constexpr (!std::is_empty_v<T>)
            CopyConstructAt<T>(storage, *static_cast<const T*>(value));
    }
    void MoveConstruct(void* value, void* storage) const override
    {
        if constexpr (!std::is_empty_v<T>)
            MoveConstructAt<T>(storage, *static_cast<T*>(value));
    }
    void Destroy(void* storage) const override
    {
        if constexpr (!std::is_empty_v<T>)
            static_cast<T*>(storage)->~T();
    }
    const void* GetPointer(const void* storage) const override { return storage; }
    void* GetPointer(void* storage) const override { return storage; }
};

// The storage holds one pointer to a T on the heap. Copies and moves always make a new T; a value
// never takes over another value's block.
template <typename T, int N>
struct SAnyTypeAllocated final : SAnyTypeCommon<T>
{
    static T*& Slot(void* storage) { return *static_cast<T**>(storage); }
    static T* Slot(const void* storage) { return *static_cast<T* const*>(storage); }

    void CopyConstruct(const void* value, void* storage) const override
    {
        T* block = static_cast<T*>(::operator new(sizeof(T), std::align_val_t(alignof(T))));
        try
        {
            CopyConstructAt<T>(block, *static_cast<const T*>(value));
        }
        catch (...)
        {
            ::operator delete(block, std::align_val_t(alignof(T)));
            throw;
        }
        ::new (storage) T*(block);
    }
    void MoveConstruct(void* value, void* storage) const override
    {
        T* block = static_cast<T*>(::operator new(sizeof(T), std::align_val_t(alignof(T))));
        try
        {
            MoveConstructAt<T>(block, *static_cast<T*>(value));
        }
        catch (...)
        {
            ::operator delete(block, std::align_val_t(alignof(T)));
            throw;
        }
        ::new (storage) T*(block);
    }
    void Destroy(void* storage) const override
    {
        T*& block = Slot(storage);
        if (block)
        {
            block->~T();
            ::operator delete(block, std::align_val_t(alignof(T)));
        }
        block = nullptr;
    }
    const void* GetPointer(const void* storage) const override { return Slot(storage); }
    void* GetPointer(void* storage) const override { return Slot(storage); }
};

template <typename T, int N>
inline constexpr bool kFitsInPlace = sizeof(T) <= kStorageSize<N> && alignof(T) <= kStorageAlign;

template <typename T, int N>
using SAnyTypeFor = std::conditional_t<kFitsInPlace<T, N>, SAnyTypeInPlace<T, N>, SAnyTypeAllocated<T, N>>;

} // namespace VlmAnyImpl

// The record of T for values of in-place size N, made on first use and never destroyed. Its address
// is the type's identity.
template <typename T, int N>
const VlmAnyImpl::SAnyType* GetAnyTypeHandler()
{
    static const VlmAnyImpl::SAnyTypeFor<T, N> record;
    return &record;
}

template <int N>
class CVlmAny
{
public:
    CVlmAny() = default;
    CVlmAny(const CVlmAny& other) { *this = other; }
    CVlmAny(CVlmAny&& other) { *this = std::move(other); }
    template <typename T>
    requires(!std::is_same_v<std::decay_t<T>, CVlmAny>) explicit CVlmAny(const T& value) { Set(value); }
    ~CVlmAny() { Reset(); }

    CVlmAny& operator=(const CVlmAny& other)
    {
        const void* value = other.m_Handler->GetPointer(static_cast<const void*>(other.m_Storage));
        if (m_Handler == other.m_Handler)
        {
            // Also the path of self-assignment: it goes to T's own assignment.
            m_Handler->CopyAssign(value, m_Storage);
            return *this;
        }
        Reset();
        other.m_Handler->CopyConstruct(value, m_Storage);
        m_Handler = other.m_Handler;
        return *this;
    }

    // The source keeps its type and a moved-from value.
    CVlmAny& operator=(CVlmAny&& other)
    {
        void* value = other.m_Handler->GetPointer(static_cast<void*>(other.m_Storage));
        if (m_Handler == other.m_Handler)
        {
            if (this != &other)
                m_Handler->MoveAssign(value, m_Storage);
            return *this;
        }
        Reset();
        other.m_Handler->MoveConstruct(value, m_Storage);
        m_Handler = other.m_Handler;
        return *this;
    }

    void Reset()
    {
        if (IsEmpty())
            return;
        m_Handler->Destroy(m_Storage);
        m_Handler = EmptyHandler();
    }

    template <typename T>
    void Set(const T& value)
    {
        const VlmAnyImpl::SAnyType* handler = GetAnyTypeHandler<T, N>();
        if (m_Handler == handler)
        {
            handler->CopyAssign(&value, m_Storage);
            return;
        }
        Reset();
        handler->CopyConstruct(&value, m_Storage);
        m_Handler = handler;
    }

    // Moves a value of an in-place type straight into the storage; giving a value its own held
    // object does nothing.
    template <typename V>
    void SetValue(V&& value)
    {
        using T = std::decay_t<V>;
        static_assert(VlmAnyImpl::kFitsInPlace<T, N>, "SetValue is for values kept in place");
        const VlmAnyImpl::SAnyType* handler = GetAnyTypeHandler<T, N>();
        if (m_Handler == handler)
        {
            T* held = static_cast<T*>(static_cast<void*>(m_Storage));
            if (held != &value)
                *held = std::forward<V>(value);
            return;
        }
        Reset();
        ::new (static_cast<void*>(m_Storage)) T(std::forward<V>(value));
        m_Handler = handler;
    }

    template <typename T>
    void SetTrivial(T value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 4,
                      "SetTrivial is for 32-bit trivial types");
        SetValue(value);
    }

    template <typename T>
    bool Holds() const
    {
        return m_Handler == GetAnyTypeHandler<T, N>();
    }

    // The held T, or null when another type is held.
    template <typename T>
    T* Get()
    {
        return Holds<T>() ? static_cast<T*>(m_Handler->GetPointer(static_cast<void*>(m_Storage))) : nullptr;
    }
    template <typename T>
    const T* Get() const
    {
        return Holds<T>() ? static_cast<const T*>(m_Handler->GetPointer(static_cast<const void*>(m_Storage)))
                          : nullptr;
    }

    bool IsEmpty() const { return m_Handler == EmptyHandler(); }
    const VlmAnyImpl::SAnyType* GetHandler() const { return m_Handler; }

    // A type mismatch is simply unequal; no record is asked.
    friend bool operator==(const CVlmAny& a, const CVlmAny& b)
    {
        return a.m_Handler == b.m_Handler && a.m_Handler->Equals(a.m_Storage, b.m_Storage);
    }

    template <typename T>
    bool EqualsValue(const T& value) const
    {
        return Holds<T>() && m_Handler->EqualsValue(m_Storage, &value);
    }

    // Hands the value to the visitor when it takes the held type; false otherwise.
    bool Accept(CVlmAnyVisitor& visitor) const { return m_Handler->Accept(m_Storage, &visitor); }

    static const VlmAnyImpl::SAnyType* EmptyHandler()
    {
        return GetAnyTypeHandler<VlmAnyImpl::SVlmAnyEmpty, N>();
    }

private:
    const VlmAnyImpl::SAnyType* m_Handler = EmptyHandler();
    alignas(VlmAnyImpl::kStorageAlign) unsigned char m_Storage[VlmAnyImpl::kStorageSize<N>];
};
