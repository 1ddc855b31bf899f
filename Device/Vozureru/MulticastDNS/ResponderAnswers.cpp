#include "Vozureru/MulticastDNS/Packet.h"
#include "Vozureru/MulticastDNS/ResponderSteps.h"

namespace MulticastDNS {
namespace {

constexpr u32 kMaxRefreshSpread = 20;

/// Calls back the questions that the record answers, of those with a serial in (after, upTo].
void Tell(Responder& responder, const ResourceRecord& record, bool added, u64 after, u64 upTo) {
    auto next = responder.questions.upper_bound(after);
    while (next != responder.questions.end() && next->first <= upTo) {
        const auto [serial, question] = *next++;
        if (question->key.IsAnsweredBy(record.key)) {
            question->callback(responder, *question, record, added);
            next = responder.questions.upper_bound(serial);
        }
    }
}

u32 CountAskers(const Responder& responder, const ResourceRecord& record) {
    return static_cast<u32>(std::ranges::count_if(responder.questions, [&](const auto& entry) {
        return entry.second->key.IsAnsweredBy(record.key);
    }));
}

/// Goodbyes and cache flushes: RFC 6762, sections 10.1 and 10.2.
void WithdrawOutdated(Responder& responder, const ResourceRecord& record, Time now) {
    const bool isGoodbye = record.timeToLive == 0;
    for (CacheEntity* entity : responder.cache.GetEntities()) {
        // A set of records may take several packets, so a flush spares those of the last second.
        const bool isFlushed = record.flushesCache && entity->record.key == record.key &&
                               now - entity->received > kOneSecond;
        if (isGoodbye ? entity->record.IsSameAs(record) : isFlushed)
            entity->Withdraw(now, responder.lastServedSerial);
    }
}

void Accept(Responder& responder, const ResourceRecord& record, Time now, u32 refreshSpread) {
    u64 toldUpTo = 0;
    CacheEntity* entity = responder.cache.Find(record);
    if (entity)
        toldUpTo = entity->withdrawnAfterSerial.value_or(responder.lastServedSerial);
    else
        entity = responder.cache.Add(record, CountAskers(responder, record));
    if (entity)
        entity->Renew(record.timeToLive, now, refreshSpread);
    // The newest questions are served from the cache, so they must hear now what it didn't take.
    Tell(responder, record, true, toldUpTo,
         entity ? responder.lastServedSerial : responder.lastSerial);
}

}  // namespace

void ExpireRecords(Responder& responder, Time now) {
    for (std::size_t i = 0; i < responder.cache.GetEntities().size();) {
        CacheEntity& entity = *responder.cache.GetEntities()[i];
        if (entity.expiry > now && (entity.askers > 0 || !entity.isOverflow)) {
            ++i;
            continue;
        }
        Tell(responder, entity.record, false, 0,
             entity.withdrawnAfterSerial.value_or(responder.lastServedSerial));
        responder.cache.Remove(entity);
    }
}

void ServeNewQuestions(Responder& responder) {
    // Questions that the callbacks start wait for the next call, so that this one always ends.
    for (const u64 last = responder.lastSerial; responder.lastServedSerial < last;) {
        const u64 serial = ++responder.lastServedSerial;
        for (const CacheEntity* entity : responder.cache.GetEntities()) {
            if (!entity->withdrawnAfterSerial)
                Tell(responder, entity->record, true, serial - 1, serial);
        }
    }
}

void HandleDatagram(Responder& responder, const Datagram& datagram, Time now) {
    const bool isOurInterface =
        std::ranges::find(responder.interfaces, datagram.interfaceId, &NetworkInterface::id) !=
        responder.interfaces.end();
    if (datagram.sourcePort != kPort || !isOurInterface)
        return;
    const std::vector<ResourceRecord> records = ReadResponse(datagram.bytes, datagram.interfaceId);

    // Stale records go first, or a question started by an early record of the packet would be
    // served one that a later record replaces.
    ExpireRecords(responder, now);
    for (const ResourceRecord& record : records)
        WithdrawOutdated(responder, record, now);

    // One spread for the packet, so that one query refreshes all of it.
    const u32 refreshSpread = responder.random() % (kMaxRefreshSpread + 1);
    for (const ResourceRecord& record : records) {
        ServeNewQuestions(responder);
        if (record.timeToLive != 0)
            Accept(responder, record, now, refreshSpread);
    }
}

}  // namespace MulticastDNS
