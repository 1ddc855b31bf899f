#pragma once

#include <limits>
#include <list>
#include <span>
#include <vector>

#include "Vozureru/MulticastDNS/Platform.h"

namespace MulticastDNS {

constexpr Time kNever = std::numeric_limits<Time>::max();

/// One cached record and its lifetime. It stays where it is: `record.data` points into `data`.
struct CacheEntity {
    static constexpr std::size_t kMaxDataSize = 512;

    /// Starts the lifetime over. `spread` (0 to 20) delays the refreshes by that many thousandths
    /// of it, so that the listeners on a link don't all ask at once.
    void Renew(u32 timeToLive, Time now, u32 spread);

    /// Gives the record one more second, in which its sender or another may still renew it.
    void Withdraw(Time now, u64 lastServedSerial);

    /// Moves `nextRefresh` to the first of 80, 85, 90 and 95% of the lifetime that lies ahead.
    void ScheduleRefresh(Time now);

    /// A responder needn't repeat a record that has more than half of its lifetime left.
    bool IsKnownAnswer(Time now) const;

    ResourceRecord record;
    Time received = 0;
    Time expiry = 0;
    Time nextRefresh = kNever;
    u32 refreshSpread = 0;
    /// The number of running questions that the record answers.
    u32 askers = 0;
    /// Set once withdrawn: questions with a later serial have not been told of the record.
    std::optional<u64> withdrawnAfterSerial;
    bool isOverflow = false;
    std::array<u8, kMaxDataSize> data{};
};

/// The records heard, in storage that the caller lends. Not thread-safe.
///
/// A record that a running browse was told of is never evicted: once forgotten, it would be
/// reported again at its next announcement, and its withdrawal not at all. When the storage holds
/// nothing else, further ones go to a bounded overflow on the heap.
class Cache {
public:
    static constexpr std::size_t kMaxOverflow = 1024;

    /// Forgets every record and uses `storage` from now on.
    void Reset(std::span<CacheEntity> storage);

    /// Oldest first. Add() and Remove() invalidate the span.
    std::span<CacheEntity* const> GetEntities() const { return mEntities; }

    CacheEntity* Find(const ResourceRecord& record) const;

    /// Evicts a record that is worth no more than the new one, if it must. Returns null when there
    /// is none, or when the data is too large for an entity.
    CacheEntity* Add(const ResourceRecord& record, u32 askers);

    void Remove(CacheEntity& entity);

private:
    enum class Worth { kUnasked, kAsked, kBrowsed };

    static Worth GetWorth(const ResourceRecord& record, u32 askers);
    void EvictOne(Worth atMost);

    std::vector<CacheEntity*> mEntities;
    std::vector<CacheEntity*> mFree;
    std::list<CacheEntity> mOverflow;
};

}  // namespace MulticastDNS
