#include "Vozureru/MulticastDNS/Cache.h"

#include <memory>

namespace MulticastDNS {

void CacheEntity::Renew(u32 timeToLive, Time now, u32 spread) {
    record.timeToLive = timeToLive;
    received = now;
    expiry = now + timeToLive * kOneSecond;
    refreshSpread = spread;
    withdrawnAfterSerial.reset();
    ScheduleRefresh(now);
}

void CacheEntity::Withdraw(Time now, u64 lastServedSerial) {
    if (withdrawnAfterSerial)
        return;
    withdrawnAfterSerial = lastServedSerial;
    expiry = std::min(expiry, now + kOneSecond);
    nextRefresh = kNever;
}

void CacheEntity::ScheduleRefresh(Time now) {
    for (const u32 thousandths : {800, 850, 900, 950}) {
        nextRefresh = received + (expiry - received) * (thousandths + refreshSpread) / 1000;
        if (nextRefresh > now)
            return;
    }
    nextRefresh = kNever;
}

bool CacheEntity::IsKnownAnswer(Time now) const {
    return !withdrawnAfterSerial && expiry - now > now - received;
}

void Cache::Reset(std::span<CacheEntity> storage) {
    *this = {};
    for (CacheEntity& entity : storage)
        mFree.push_back(&entity);
}

CacheEntity* Cache::Find(const ResourceRecord& record) const {
    const auto found = std::ranges::find_if(
        mEntities, [&](const CacheEntity* entity) { return entity->record.IsSameAs(record); });
    return found != mEntities.end() ? *found : nullptr;
}

CacheEntity* Cache::Add(const ResourceRecord& record, u32 askers) {
    if (record.data.size() > CacheEntity::kMaxDataSize)
        return nullptr;
    const Worth worth = GetWorth(record, askers);
    if (mFree.empty())
        EvictOne(std::min(worth, Worth::kAsked));

    CacheEntity* entity = nullptr;
    if (!mFree.empty()) {
        entity = std::construct_at(mFree.back());
        mFree.pop_back();
    } else if (worth == Worth::kBrowsed && mOverflow.size() < kMaxOverflow) {
        entity = &mOverflow.emplace_back();
        entity->isOverflow = true;
    } else {
        return nullptr;
    }
    std::ranges::copy(record.data, entity->data.begin());
    entity->record = record;
    entity->record.data = {entity->data.data(), record.data.size()};
    entity->askers = askers;
    mEntities.push_back(entity);
    return entity;
}

void Cache::Remove(CacheEntity& entity) {
    std::erase(mEntities, &entity);
    if (entity.isOverflow)
        mOverflow.remove_if(
            [doomed = &entity](const CacheEntity& each) { return &each == doomed; });
    else
        mFree.push_back(&entity);
}

Cache::Worth Cache::GetWorth(const ResourceRecord& record, u32 askers) {
    if (askers == 0)
        return Worth::kUnasked;
    return record.key.type == RecordType::kPTR ? Worth::kBrowsed : Worth::kAsked;
}

void Cache::EvictOne(Worth atMost) {
    for (Worth worth : {Worth::kUnasked, Worth::kAsked}) {
        const auto oldest = std::ranges::find_if(mEntities, [&](const CacheEntity* entity) {
            return !entity->isOverflow && GetWorth(entity->record, entity->askers) == worth;
        });
        if (worth <= atMost && oldest != mEntities.end())
            return Remove(**oldest);
    }
}

}  // namespace MulticastDNS
