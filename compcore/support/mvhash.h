// Chained hash tables keyed by text. The key's text is hashed with
// HashString; each bucket is a key-ordered list (Ta1LSorted) whose policy
// operations decide what insertion and removal do. The only bucket class in
// use, TaUnitHashEntry, keeps one value per key and leaves values to their owners.
#pragma once
#include <cstdint>
#include <vector>

#include "mvlist.h"

inline uint32_t HashString(const char* text) {
    uint32_t h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h << 2) ^ *p;
    return h;
}

inline uint16_t BucketIndex(uint32_t hash, uint16_t bucketCount) {
    return static_cast<uint16_t>(((hash & 0xFFFFu) * 65521u) % bucketCount);
}

inline constexpr uint16_t kHashPrimes[] = {13, 31, 61, 127, 251, 503, 1019, 2039, 4093, 8191, 16381, 32719, 65521};

// The abstract bucket. R is the result type of lookups (V* in every instance).
template <class K, class V, class R>
class TaHashEntryBase {
public:
    virtual ~TaHashEntryBase() = default;

    virtual R FoundValue(V* stored) = 0;
    virtual R RemovedValue(V* stored) = 0;
    virtual bool UnlinksOnRemove(V* stored) = 0;
    virtual bool OwnsValues() = 0;
    virtual R Store(TaPAssoc<K, V>* found, const K& key, V* value) = 0;
    virtual R Add(TaPAssoc<K, V>* found, const K& key, V* value) = 0;
    virtual void Clear(bool destroyValues) { list.ClearAll(destroyValues); }

    R Find(const K& key) {
        V* stored = list.FindValue(key);
        return stored ? FoundValue(stored) : R{};
    }

    R Insert(const K& key, V* value) {
        TaPAssoc<K, V>* found = list.FindAssoc(key);
        if (!found) return OwnsValues() ? Store(nullptr, key, value) : Add(nullptr, key, value);
        return OwnsValues() ? Store(found, key, value) : R{};
    }

    R Remove(const K& key) {
        V* stored = list.FindValue(key);
        if (!stored) return R{};
        R result = RemovedValue(stored);
        if (UnlinksOnRemove(stored)) {
            V* removed = list.RemoveKey(key);
            if (OwnsValues()) DestroyValue(removed);
        }
        return result;
    }

    bool Contains(const K& key) { return list.FindValue(key) != nullptr; }

    Ta1LSorted<K, V> list;
};

template <class K, class V>
class TaUnitHashEntry : public virtual TaHashEntryBase<K, V, V*> {
public:
    V* FoundValue(V* stored) override { return stored; }
    V* RemovedValue(V* stored) override { return stored; }
    bool UnlinksOnRemove(V*) override { return true; }
    bool OwnsValues() override { return false; }
    V* Store(TaPAssoc<K, V>*, const K&, V*) override { return nullptr; }
    V* Add(TaPAssoc<K, V>*, const K& key, V* value) override {
        TaPAssoc<K, V>* added = this->list.Add(key, value);
        return added ? added->value : nullptr;
    }
};

template <class K, class V, class Bucket, class Assoc>
class TaDHashBase {
public:
    using AssocType = Assoc;
    TaDHashBase(float loadFactor, uint32_t requestedSize, bool duplicatesAllowed)
        : loadFactor_(loadFactor), duplicatesAllowed_(duplicatesAllowed) {
        bucketCount_ = PickBucketCount(requestedSize);
        buckets_.assign(bucketCount_, nullptr);
        threshold_ = ThresholdFor(bucketCount_);
    }
    TaDHashBase(const TaDHashBase&) = delete;
    TaDHashBase& operator=(const TaDHashBase&) = delete;

    // Destroys the buckets; associations and values still held are left to their owners.
    virtual ~TaDHashBase() {
        for (Bucket*& bucket : buckets_) {
            if (!bucket) continue;
            bucket->list.Ta1L<Assoc>::Clear(false);
            delete bucket;
            bucket = nullptr;
        }
    }

    virtual void OnInsert(V* bucketAnswer) = 0;
    virtual void OnRemove(Assoc* assoc) = 0;

    // The first prime not below the request; larger requests are used as they are.
    static uint16_t PickBucketCount(uint32_t requestedSize) {
        for (uint16_t prime : kHashPrimes)
            if (prime >= requestedSize) return prime;
        return static_cast<uint16_t>(requestedSize > 0xFFFF ? 0xFFFF : requestedSize);
    }

    uint16_t BucketCount() const { return bucketCount_; }
    uint16_t Count() const { return count_; }
    uint16_t Threshold() const { return threshold_; }
    float LoadFactor() const { return loadFactor_; }

    uint16_t IndexOf(const K& key) const { return BucketIndex(HashString(KeyText(key)), bucketCount_); }
    Bucket* BucketAt(uint16_t index) const { return index < bucketCount_ ? buckets_[index] : nullptr; }

    V* Find(const K& key) const {
        Bucket* bucket = buckets_[IndexOf(key)];
        return bucket ? bucket->Find(key) : nullptr;
    }

    Assoc* FindAssoc(const K& key) const {
        Bucket* bucket = buckets_[IndexOf(key)];
        return bucket ? bucket->list.FindAssoc(key) : nullptr;
    }

    // 1 when added, 0 when a unique table already holds the key.
    uint16_t Insert(const K& key, V* value) {
        if (!duplicatesAllowed_ && FindAssoc(key)) return 0;
        RequireRoom();
        Bucket* bucket = BucketFor(IndexOf(key));
        V* answer = bucket->Insert(key, value);
        ++count_;
        OnInsert(answer);
        return 1;
    }

    // Takes a ready-made association into its bucket.
    uint16_t InsertAssoc(Assoc* assoc) {
        if (!duplicatesAllowed_ && FindAssoc(assoc->key)) return 0;
        RequireRoom();
        Bucket* bucket = BucketFor(IndexOf(assoc->key));
        if (!bucket->list.Put(assoc)) return 0;
        ++count_;
        OnInsert(assoc->value);
        return 1;
    }

    V* Remove(const K& key) {
        uint16_t index = IndexOf(key);
        Bucket* bucket = buckets_[index];
        if (!bucket) return nullptr;
        Assoc* assoc = bucket->list.FindAssoc(key);
        if (!assoc) return nullptr;
        OnRemove(assoc);
        --count_;
        V* value = bucket->Remove(key);
        DropIfEmpty(index);
        return value;
    }

    // Empties every bucket (with the flag, destroying values and associations).
    void Clear(bool destroyValues) {
        for (Bucket*& bucket : buckets_) {
            if (!bucket) continue;
            bucket->Clear(destroyValues);
            delete bucket;
            bucket = nullptr;
        }
        count_ = 0;
    }

    template <class Callback>
    void ForEach(Callback callback) const {
        for (Bucket* bucket : buckets_)
            if (bucket) bucket->list.ForEach(callback);
    }

    // Changes the bucket count and moves every association to its new bucket.
    // The move happens in memory; the association count does not change.
    void Resize(uint32_t requestedSize) {
        uint16_t n = PickBucketCount(requestedSize);
        if (n != bucketCount_) {
            std::vector<Bucket*> old(bucketCount_, nullptr);
            old.swap(buckets_);
            buckets_.assign(n, nullptr);
            bucketCount_ = n;
            for (Bucket* bucket : old) {
                if (!bucket) continue;
                while (Assoc* assoc = bucket->list.Get()) BucketFor(IndexOf(assoc->key))->list.Put(assoc);
                delete bucket;
            }
        }
        threshold_ = ThresholdFor(bucketCount_);
    }

private:
    // The association count is 16-bit: a full table refuses, it never wraps.
    void RequireRoom() const {
        if (count_ == 0xFFFF) THROW_AT(xCCErrOvflo);
    }

    uint16_t ThresholdFor(uint16_t buckets) const {
        return static_cast<uint16_t>(static_cast<float>(buckets) * loadFactor_);
    }

    Bucket* BucketFor(uint16_t index) {
        if (!buckets_[index]) buckets_[index] = new Bucket();
        return buckets_[index];
    }

    void DropIfEmpty(uint16_t index) {
        Bucket*& bucket = buckets_[index];
        if (bucket && bucket->list.IsEmpty()) {
            delete bucket;
            bucket = nullptr;
        }
    }

    float loadFactor_;
    uint16_t threshold_ = 0;
    uint16_t count_ = 0;
    uint16_t bucketCount_ = 0;
    std::vector<Bucket*> buckets_;
    bool duplicatesAllowed_;
};

template <class K, class V>
class TaDUniqueHash : public TaDHashBase<K, V, TaUnitHashEntry<K, V>, TaPAssoc<K, V>> {
public:
    TaDUniqueHash(float loadFactor, uint32_t requestedSize)
        : TaDHashBase<K, V, TaUnitHashEntry<K, V>, TaPAssoc<K, V>>(loadFactor, requestedSize, false) {}
    void OnInsert(V*) override {}
    void OnRemove(TaPAssoc<K, V>*) override {}
};

inline constexpr float kHashLoadFactor = 0.8f;
