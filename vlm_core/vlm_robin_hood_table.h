// CVlmRobinHoodTable: the engine's open-addressing hash map with robin-hood displacement.
#pragma once

#include "vlm_core/vlm_key_hash.h"
#include "vlm_core/vlm_log.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace VlmRobinHood
{
constexpr uint8_t kEmptyDistance = 0;
constexpr uint8_t kEndDistance = 255;
constexpr float kDefaultMaxLoad = 0.9f;
constexpr int kMinExponent = 1;
constexpr int kMaxExponent = 30;
constexpr int kFirstGrowthExponent = 3;

// Entries whose key or value needs 8-byte alignment have padding behind the distance byte anyway;
// they keep the key's hash there, so rehashing never hashes a key twice.
template <typename K, typename V>
inline constexpr bool kKeepsHash = alignof(K) >= 8 || alignof(V) >= 8;

template <bool Keep>
struct SHashField
{
    uint32_t hash;
};

template <>
struct SHashField<false>
{
};
} // namespace VlmRobinHood

// One bucket. The key and the value are constructed only while the distance is neither empty (0)
// nor the end mark (255); 1 means the entry sits in its home bucket.
template <typename K, typename V>
struct SVlmRobinHoodEntry : VlmRobinHood::SHashField<VlmRobinHood::kKeepsHash<K, V>>
{
    uint8_t distance;
    alignas(K) unsigned char keyStorage[sizeof(K)];
    alignas(V) unsigned char valueStorage[sizeof(V)];

    const K& GetKey() const { return *std::launder(reinterpret_cast<const K*>(keyStorage)); }
    V& GetValue() { return *std::launder(reinterpret_cast<V*>(valueStorage)); }
    const V& GetValue() const { return *std::launder(reinterpret_cast<const V*>(valueStorage)); }
    bool IsEmpty() const { return distance == VlmRobinHood::kEmptyDistance; }

    // The stored key may be changed only by the table itself.
    K& MutableKey() { return *std::launder(reinterpret_cast<K*>(keyStorage)); }
};

// A position is a pointer to a bucket; the end position is the end bucket. Positions are
// invalidated by insertions (displacement and growth move entries) and Erase moves the following
// entries of a probe run one bucket back. THash and TEqual may be replaced, for instance to make
// keys collide.
template <typename K, typename V, typename THash = CVlmKeyHash, typename TEqual = CVlmKeyEqual>
class CVlmRobinHoodTable
{
public:
    using SEntry = SVlmRobinHoodEntry<K, V>;
    static constexpr bool kKeepsHash = VlmRobinHood::kKeepsHash<K, V>;

    CVlmRobinHoodTable() = default;

    CVlmRobinHoodTable(const CVlmRobinHoodTable& other) : m_maxLoad(other.m_maxLoad) { InsertAll(other); }

    CVlmRobinHoodTable(CVlmRobinHoodTable&& other) noexcept : m_maxLoad(other.m_maxLoad) { TakeFrom(other); }

    CVlmRobinHoodTable& operator=(CVlmRobinHoodTable&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            TakeFrom(other);
        }
        return *this;
    }

    CVlmRobinHoodTable& operator=(const CVlmRobinHoodTable&) = delete;

    ~CVlmRobinHoodTable() { Release(); }

    // The hash that FindOrInsert expects for a key.
    uint32_t HashKey(const K& key) const { return m_hasher(key); }

    // Position of the entry whose key equals key, else End().
    SEntry* Find(const K& key) { return FindBucket(key); }
    const SEntry* Find(const K& key) const { return FindBucket(key); }

    // A CString-keyed table is also searched by a zero-terminated string, without a copy.
    SEntry* Find(const char* key) requires std::is_same_v<K, CString> { return FindBucket(key); }

    const SEntry* Find(const char* key) const requires std::is_same_v<K, CString> { return FindBucket(key); }

    // An existing entry comes back with false and its value unchanged; otherwise a new entry is
    // made and comes back with true.
    std::pair<SEntry*, bool> FindOrInsert(uint32_t hash, const K& key, const V& value)
    {
        return FindOrInsertImpl(hash, key, value);
    }

    std::pair<SEntry*, bool> FindOrInsert(uint32_t hash, const K& key) { return FindOrInsertImpl(hash, key); }

    std::pair<SEntry*, bool> FindOrInsert(uint32_t hash, K&& key, V&& value)
    {
        return FindOrInsertImpl(hash, std::move(key), std::move(value));
    }

    // Insert or assign: an existing key gets the value by copy assignment.
    SEntry* Insert(const K& key, const V& value)
    {
        const std::pair<SEntry*, bool> result = FindOrInsertImpl(m_hasher(key), key, value);
        if (!result.second)
            result.first->GetValue() = value;
        return result.first;
    }

    // Removes the entry by backward shift. The same position then holds the next entry of the
    // probe run, or is empty; a loop that erases while iterating goes on from there.
    // Erasing End() or an empty bucket changes nothing, so Erase(Find(key)) is safe for an
    // absent key.
    SEntry* Erase(SEntry* position)
    {
        if (position->IsEmpty() || position->distance == VlmRobinHood::kEndDistance)
            return position;
        SEntry* current = position;
        Destroy(current);
        while (current[1].distance > 1 && current[1].distance != VlmRobinHood::kEndDistance)
        {
            MoveEntry(current, current + 1);
            current->distance = static_cast<uint8_t>(current[1].distance - 1);
            ++current;
        }
        current->distance = VlmRobinHood::kEmptyDistance;
        --m_count;
        return position;
    }

    // Destroys every entry; the bucket array keeps its size.
    void Clear()
    {
        for (SEntry* bucket = m_buckets; m_count > 0; ++bucket)
        {
            if (!bucket->IsEmpty())
            {
                Destroy(bucket);
                bucket->distance = VlmRobinHood::kEmptyDistance;
                --m_count;
            }
        }
    }

    // Sizes the table for the other's entries, then copies them in bucket order.
    void InsertAll(const CVlmRobinHoodTable& other)
    {
        if (other.m_count == 0)
            return;
        const float factor = std::max(1.0f / m_maxLoad, 1.9f);
        const int wanted = static_cast<int>(factor * static_cast<float>(other.m_count) + 1.0f);
        int exponent = 0;
        while ((int64_t(1) << exponent) < wanted)
            ++exponent;
        Rehash(exponent);

        int copied = 0;
        for (const SEntry* bucket = other.m_buckets; copied < other.m_count; ++bucket)
        {
            if (bucket->IsEmpty())
                continue;
            FindOrInsertImpl(StoredHash(*bucket), bucket->GetKey(), bucket->GetValue());
            ++copied;
        }
    }

    // Doubles the home buckets; an empty or tiny table goes to 8. A table of 2^30 home buckets
    // cannot grow, and a caller would lose its entry, so the process ends.
    void Grow()
    {
        const uint32_t homeBuckets = m_mask + 1;
        if (m_mask == 0 || m_mask == 1 || m_mask == 3)
        {
            Rehash(VlmRobinHood::kFirstGrowthExponent);
            return;
        }
        const int exponent = std::countr_zero(homeBuckets);
        if (std::has_single_bit(homeBuckets) && exponent >= VlmRobinHood::kFirstGrowthExponent &&
            exponent < VlmRobinHood::kMaxExponent)
        {
            Rehash(exponent + 1);
            return;
        }
        VLM_LOG_ERROR("CVlmRobinHoodTable can't grow from from %d buckets.", static_cast<int>(homeBuckets));
        std::abort();
    }

    // Rebuilds the table with 2^exponent home buckets, moving every entry over.
    void Rehash(int exponent)
    {
        if (exponent < VlmRobinHood::kMinExponent || exponent > VlmRobinHood::kMaxExponent)
        {
            VLM_LOG_ERROR("Invalid rehash requested for CVlmRobinHoodTable (2^%d).", exponent);
            return;
        }
        const size_t homeBuckets = size_t(1) << exponent;
        const size_t bucketCount = homeBuckets + static_cast<size_t>(exponent) + 3;
        SEntry* buckets = new SEntry[bucketCount];
        for (size_t i = 0; i + 1 < bucketCount; ++i)
            buckets[i].distance = VlmRobinHood::kEmptyDistance;
        buckets[bucketCount - 1].distance = VlmRobinHood::kEndDistance;

        SEntry* oldBuckets = m_buckets;
        const int oldCount = m_count;
        m_buckets = buckets;
        m_count = 0;
        m_mask = static_cast<uint32_t>(homeBuckets - 1);
        m_maxProbeDistance = static_cast<uint8_t>(exponent + 2);
        if (oldBuckets == SharedEmptyBuckets())
            return;

        // Moving an entry may grow the new array again; the walk keeps reading the old one.
        int moved = 0;
        for (SEntry* bucket = oldBuckets; moved < oldCount; ++bucket)
        {
            if (bucket->IsEmpty())
                continue;
            FindOrInsertImpl<true>(StoredHash(*bucket), std::move(bucket->MutableKey()),
                                   std::move(bucket->GetValue()));
            Destroy(bucket);
            ++moved;
        }
        delete[] oldBuckets;
    }

    SEntry* Begin() { return FirstOccupiedFrom(m_buckets); }
    const SEntry* Begin() const { return FirstOccupiedFrom(m_buckets); }
    SEntry* End() { return EndBucket(); }
    const SEntry* End() const { return EndBucket(); }

    // The next occupied position after position, or End().
    static SEntry* Next(SEntry* position) { return FirstOccupiedFrom(position + 1); }
    static const SEntry* Next(const SEntry* position) { return FirstOccupiedFrom(position + 1); }

    int GetCount() const { return m_count; }
    uint32_t GetMask() const { return m_mask; }
    uint8_t GetMaxProbeDistance() const { return m_maxProbeDistance; }
    float GetMaxLoad() const { return m_maxLoad; }

    // True while the table owns no memory.
    bool UsesSharedEmptyBuckets() const { return m_buckets == SharedEmptyBuckets(); }

private:
    // Every table of one type starts on this pair (an empty bucket, then the end bucket), which
    // is never written and never freed, so an empty table allocates nothing.
    static SEntry* SharedEmptyBuckets()
    {
        static SEntry* const buckets = []
        {
            static SEntry pair[2];
            pair[0].distance = VlmRobinHood::kEmptyDistance;
            pair[1].distance = VlmRobinHood::kEndDistance;
            return pair;
        }();
        return buckets;
    }

    template <typename Entry>
    static Entry* FirstOccupiedFrom(Entry* bucket)
    {
        while (bucket->IsEmpty())
            ++bucket;
        return bucket;
    }

    SEntry* EndBucket() const { return m_buckets + m_mask + 1 + m_maxProbeDistance; }

    template <typename Q>
    SEntry* FindBucket(const Q& key) const
    {
        SEntry* bucket = m_buckets + (m_hasher(key) & m_mask);
        for (unsigned probe = 1; probe <= bucket->distance; ++probe, ++bucket)
        {
            if (m_equal(bucket->GetKey(), key))
                return bucket;
        }
        return EndBucket();
    }

    uint32_t StoredHash(const SEntry& entry) const
    {
        if constexpr (kKeepsHash)
            return entry.hash;
        else
            return m_hasher(entry.GetKey());
    }

    template <typename KeyArg, typename... ValueArgs>
    static void Construct(SEntry* bucket, uint32_t hash, unsigned distance, KeyArg&& key,
                          ValueArgs&&... value)
    {
        ::new (static_cast<void*>(bucket->keyStorage)) K(std::forward<KeyArg>(key));
        ::new (static_cast<void*>(bucket->valueStorage)) V(std::forward<ValueArgs>(value)...);
        if constexpr (kKeepsHash)
            bucket->hash = hash;
        bucket->distance = static_cast<uint8_t>(distance);
    }

    static void Destroy(SEntry* bucket)
    {
        bucket->MutableKey().~K();
        bucket->GetValue().~V();
    }

    // Moves key, value and hash from source into the raw storage of target; the distance stays.
    static void MoveEntry(SEntry* target, SEntry* source)
    {
        ::new (static_cast<void*>(target->keyStorage)) K(std::move(source->MutableKey()));
        ::new (static_cast<void*>(target->valueStorage)) V(std::move(source->GetValue()));
        if constexpr (kKeepsHash)
            target->hash = source->hash;
        Destroy(source);
    }

    static void SwapEntries(SEntry* a, SEntry* b)
    {
        SEntry temporary;
        MoveEntry(&temporary, a);
        MoveEntry(a, b);
        MoveEntry(b, &temporary);
    }

    // KnownAbsent skips the key comparisons of the search where the key cannot be in the table:
    // entries moved by a rehash, and a new entry carried into a grown table.
    template <bool KnownAbsent = false, typename KeyArg, typename... ValueArgs>
    std::pair<SEntry*, bool> FindOrInsertImpl(uint32_t hash, KeyArg&& key, ValueArgs&&... value)
    {
        for (;;)
        {
            SEntry* bucket = m_buckets + (hash & m_mask);
            unsigned probe = 1;
            for (; probe <= bucket->distance; ++probe, ++bucket)
            {
                if constexpr (!KnownAbsent)
                {
                    if (m_equal(bucket->GetKey(), key))
                        return {bucket, false};
                }
            }
            if (probe > m_maxProbeDistance ||
                static_cast<float>(m_count + 1) / static_cast<float>(static_cast<int32_t>(m_mask)) >
                    m_maxLoad)
            {
                Grow();
                continue;
            }
            if (bucket->IsEmpty())
            {
                Construct(bucket, hash, probe, std::forward<KeyArg>(key), std::forward<ValueArgs>(value)...);
                ++m_count;
                return {bucket, true};
            }
            return Displace(bucket, probe, hash, std::forward<KeyArg>(key),
                            std::forward<ValueArgs>(value)...);
        }
    }

    // The search stopped at a richer entry: the new entry takes its bucket and the richer one is
    // carried forward, swapping with every poorer entry on the way. Ties are never displaced.
    template <typename KeyArg, typename... ValueArgs>
    std::pair<SEntry*, bool> Displace(SEntry* placed, unsigned probe, uint32_t hash, KeyArg&& key,
                                      ValueArgs&&... value)
    {
        struct SCarried
        {
            SEntry entry;
            bool live = false;
            ~SCarried()
            {
                if (live)
                    Destroy(&entry);
            }
        } carried;
        MoveEntry(&carried.entry, placed);
        carried.live = true;
        unsigned carriedDistance = placed->distance + 1u;
        Construct(placed, hash, probe, std::forward<KeyArg>(key), std::forward<ValueArgs>(value)...);

        for (SEntry* bucket = placed + 1;; ++bucket)
        {
            if (bucket->IsEmpty())
            {
                MoveEntry(bucket, &carried.entry);
                carried.live = false;
                bucket->distance = static_cast<uint8_t>(carriedDistance);
                break;
            }
            if (bucket->distance >= carriedDistance)
            {
                if (++carriedDistance > m_maxProbeDistance)
                {
                    // Every old entry goes back into the table and the new one is carried into the
                    // grown table instead.
                    SwapEntries(placed, &carried.entry);
                    Grow();
                    return FindOrInsertImpl<true>(hash, std::move(carried.entry.MutableKey()),
                                                  std::move(carried.entry.GetValue()));
                }
                continue;
            }
            SwapEntries(bucket, &carried.entry);
            const unsigned former = bucket->distance;
            bucket->distance = static_cast<uint8_t>(carriedDistance);
            carriedDistance = former + 1;
        }
        ++m_count;
        return {placed, true};
    }

    void TakeFrom(CVlmRobinHoodTable& other)
    {
        m_buckets = other.m_buckets;
        m_count = other.m_count;
        m_mask = other.m_mask;
        m_maxProbeDistance = other.m_maxProbeDistance;
        other.m_buckets = SharedEmptyBuckets();
        other.m_count = 0;
        other.m_mask = 0;
        other.m_maxProbeDistance = 0;
    }

    void Release()
    {
        if (m_buckets == SharedEmptyBuckets())
            return;
        int destroyed = 0;
        for (SEntry* bucket = m_buckets; destroyed < m_count; ++bucket)
        {
            if (!bucket->IsEmpty())
            {
                Destroy(bucket);
                ++destroyed;
            }
        }
        delete[] m_buckets;
        m_buckets = SharedEmptyBuckets();
        m_count = 0;
        m_mask = 0;
        m_maxProbeDistance = 0;
    }

protected:
    // Derived classes may reach the fields, as tests do to stand for tables too large to build.
    SEntry* m_buckets = SharedEmptyBuckets();
    int32_t m_count = 0;
    uint32_t m_mask = 0;
    uint8_t m_maxProbeDistance = 0;
    float m_maxLoad = VlmRobinHood::kDefaultMaxLoad;
    [[no_unique_address]] THash m_hasher;
    [[no_unique_address]] TEqual m_equal;
};
