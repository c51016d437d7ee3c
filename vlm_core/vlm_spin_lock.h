// One-bit spin locks: a 32-bit word whose bit 0 is set while the lock is held.
#pragma once

#include <atomic>
#include <cstdint>

using TSpinLockWord = std::atomic<std::uint32_t>;

// Takes the lock by setting bit 0 until it was clear before.
inline void LockSpinLock(TSpinLockWord& word)
{
    while (word.fetch_or(1u, std::memory_order_acquire) & 1u)
    {
    }
}

inline void UnlockSpinLock(TSpinLockWord& word)
{
    word.store(0u, std::memory_order_release);
}

class CScopedSpinLock
{
public:
    explicit CScopedSpinLock(TSpinLockWord& word) : m_word(word) { LockSpinLock(m_word); }
    ~CScopedSpinLock() { UnlockSpinLock(m_word); }
    CScopedSpinLock(const CScopedSpinLock&) = delete;
    CScopedSpinLock& operator=(const CScopedSpinLock&) = delete;

private:
    TSpinLockWord& m_word;
};
