/*
 * Starts and stops questions, and sends the queries for them. A started question enters the
 * responder's map with a first query time, and the poll is woken so that the loop learns of it. At
 * each pass SendQueries() gathers the due questions and the records that need a refresh, adds the
 * known answers, and sends the result to each interface. Starting and stopping also keep every
 * cached record's count of askers, which decides whether that record is refreshed.
 */
#include <utility>

#include "Vozureru/MulticastDNS/Packet.h"
#include "Vozureru/MulticastDNS/ResponderSteps.h"

namespace MulticastDNS {
namespace {

// The timing of continuous questions: RFC 6762, section 5.2.
constexpr Time kMinFirstDelay = kOneSecond * 20 / 1000;
constexpr Time kMaxFirstDelay = kOneSecond * 120 / 1000;
constexpr Time kFirstInterval = kOneSecond;
constexpr Time kMaxInterval = 60 * 60 * kOneSecond;

// Each refresh carries every known answer. Without a pause between them, a peer could make us flood
// the link by sending records that live for a second.
constexpr Time kMinRefreshInterval = kOneSecond;

static_assert(CacheEntity::kMaxDataSize + 3 * DomainName::kMaxSize < kMaxQuerySize,
              "any cached record must fit a query as a known answer");

// Questions started while the chosen time is still ahead share it. If one at 10000 draws a delay
// of 70, another at 10050 also gets 10070, but one at 10070 draws anew.
Time PickFirstQueryTime(Responder& responder) {
    const Time now = responder.platform->GetTime();
    if (responder.firstQueryTime <= now) {
        std::uniform_int_distribution delay(kMinFirstDelay, kMaxFirstDelay);
        responder.firstQueryTime = now + delay(responder.random);
    }
    return responder.firstQueryTime;
}

// A start and its stop must find the same key, or the counts no longer balance. A record whose
// count is 0 is neither refreshed nor listed as a known answer.
void CountAsker(Responder& responder, const Question& question, int change) {
    for (CacheEntity* entity : responder.cache.GetEntities()) {
        if (question.key.IsAnsweredBy(entity->record.key))
            entity->askers += change;
    }
}

// A withdrawn record is still in the cache but no longer counts, so the question is asked again.
bool HasItsOnlyAnswer(const Responder& responder, const Question& question) {
    return question.expectsUniqueAnswer &&
           std::ranges::any_of(responder.cache.GetEntities(), [&](const CacheEntity* entity) {
               return !entity->withdrawnAfterSerial &&
                      question.key.IsAnsweredBy(entity->record.key);
           });
}

/// Lists what is to be asked now, and schedules the next time for each.
std::vector<RecordKey> TakeDueKeys(Responder& responder, Time now) {
    std::vector<RecordKey> due;
    for (const auto& [serial, question] : responder.questions) {
        if (question->nextQuery > now)
            continue;
        if (!HasItsOnlyAnswer(responder, *question))
            due.push_back(question->key);
        // The schedule moves on even if the cache made asking needless, or the question would stay
        // due and the loop would never rest. The gaps are 1, 2, 4 and so on up to 2048 seconds,
        // then 3600, since 4096 is over the limit.
        question->nextQuery = now + question->interval;
        question->interval = std::min(2 * question->interval, kMaxInterval);
    }
    if (now < responder.earliestRefresh)
        return due;
    for (CacheEntity* entity : responder.cache.GetEntities()) {
        if (entity->askers == 0 || entity->nextRefresh > now)
            continue;
        due.push_back(entity->record.key);
        entity->ScheduleRefresh(now);
        // The pause was tested before the loop, so setting it here doesn't hold back the other
        // records due in this pass. They all go out together.
        responder.earliestRefresh = now + kMinRefreshInterval;
    }
    return due;
}

/// The keys that concern one interface, each once.
std::vector<RecordKey> SelectKeys(std::span<const RecordKey> keys, InterfaceId interfaceId) {
    std::vector<RecordKey> selected;
    for (RecordKey key : keys) {
        // With the interface filled in, a question for any interface equals a refresh of the same
        // name and type on this one. For link 7, keys on interfaces 0 and 7 merge into one, and a
        // key on 9 is left out.
        if (key.interfaceId == kAnyInterface)
            key.interfaceId = interfaceId;
        if (key.interfaceId == interfaceId && std::ranges::find(selected, key) == selected.end())
            selected.push_back(key);
    }
    return selected;
}

std::vector<ResourceRecord> ListKnownAnswers(const Cache& cache, Time now) {
    std::vector<ResourceRecord> answers;
    for (const CacheEntity* entity : cache.GetEntities()) {
        if (entity->askers == 0 || !entity->IsKnownAnswer(now))
            continue;
        // The copy gets the lifetime that remains: 2300 ms give (2300 + 999) / 1000 = 3 seconds.
        // It still borrows its data, so the list must be used before the cache changes.
        answers.push_back(entity->record);
        // Rounded up: a responder repeats an answer whose known lifetime is below half of its own
        // (RFC 6762, section 7.1), and one rounded down to 0 would always be repeated.
        answers.back().timeToLive =
            static_cast<u32>((entity->expiry - now + kOneSecond - 1) / kOneSecond);
    }
    return answers;
}

}  // namespace

void SendQueries(Responder& responder, Time now) {
    const std::vector<RecordKey> due = TakeDueKeys(responder, now);
    if (due.empty())
        return;
    const std::vector<ResourceRecord> knownAnswers = ListKnownAnswers(responder.cache, now);
    for (const NetworkInterface& link : responder.interfaces) {
        for (const Packet& packet : WriteQueries(SelectKeys(due, link.id), knownAnswers))
            responder.platform->Send(link.id, packet);
    }
}

Status mDNS_StartQuery(Responder& responder, Question& question) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    if (!responder.acceptsQuestions)
        return kNotRunning;
    if (question.IsActive())
        return kQuestionInUse;
    if (question.key.name == DomainName())
        return kBadName;

    // The entry is made before the serial is set, so if emplace throws, the question still counts
    // as not running.
    responder.questions.emplace(responder.lastSerial + 1, &question);
    question.serial = ++responder.lastSerial;
    question.nextQuery = PickFirstQueryTime(responder);
    question.interval = kFirstInterval;
    CountAsker(responder, question, +1);
    // The poll may be waiting on a deadline worked out before this question existed.
    responder.platform->Wake();
    return kNoError;
}

Status mDNS_StartBrowse(Responder& responder, Question& question, const DomainName& serviceType,
                        const DomainName& domain, QuestionCallback callback, void* context) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    // This must precede the assignment below, which resets the serial to 0: a running question
    // would stay in the map with no way to stop it. The lock is held throughout, so no other
    // thread can start the question in between.
    if (question.IsActive())
        return kQuestionInUse;
    question = {.key = {RecordType::kPTR, kAnyInterface, serviceType},
                .callback = callback,
                .context = context};
    if (!question.key.name.Append(domain))
        return kBadName;
    return mDNS_StartQuery(responder, question);
}

void mDNS_StopQuery(Responder& responder, Question& question) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    // Serials begin at 1, so a question that isn't running looks up 0, erases nothing and leaves
    // the counts alone. A second stop is therefore harmless.
    if (responder.questions.erase(std::exchange(question.serial, 0)) != 0)
        CountAsker(responder, question, -1);
}

}  // namespace MulticastDNS
