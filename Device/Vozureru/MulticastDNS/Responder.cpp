/*
 * Runs the life of the responder and the two halves of its event loop. After mDNS_Init() opens the
 * platform, the loop alternates mDNS_Execute(), which does the work that is due and returns the
 * next deadline, with mDNSPoll(), which waits and passes on what arrives. All state sits in the
 * Responder under its lock, and only the wait itself goes without it. mDNS_StartExit() refuses
 * questions and wakes the loop, and once the loop has ended mDNS_FinalExit() tears the rest down.
 */
#include "Vozureru/MulticastDNS/Responder.h"

#include <string>

#include "Vozureru/MulticastDNS/ResponderSteps.h"

namespace MulticastDNS {
namespace {

Time GetNextEventTime(const Responder& responder, Time now) {
    // A callback may have started a question while others were being served. It is left for the
    // next pass, which is therefore due at once.
    if (responder.lastServedSerial != responder.lastSerial)
        return now;
    Time next = kNever;
    for (const auto& [serial, question] : responder.questions)
        next = std::min(next, question->nextQuery);
    for (const CacheEntity* entity : responder.cache.GetEntities()) {
        // An overdue refresh may be held back by the pause. Without the maximum the loop would
        // spin until the pause ends: a refresh due at 5400 with an earliest time of 6000 counts as
        // 6000.
        const Time refresh = std::max(entity->nextRefresh, responder.earliestRefresh);
        if (entity->askers > 0)
            next = std::min({next, entity->expiry, refresh});
    }
    return next;
}

}  // namespace

Status mDNS_Init(Responder& responder, Platform& platform, std::span<CacheEntity> cacheStorage) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    responder.platform = &platform;
    responder.shutdownTime.reset();
    responder.cache.Reset(cacheStorage);
    responder.firstQueryTime = 0;
    responder.earliestRefresh = 0;
    responder.random.seed(static_cast<u32>(platform.GetTime()));
    const Status status = platform.Open();
    // After a failed open the platform pointer stays set, so mDNS_FinalExit() can still close it,
    // while new questions get kNotRunning.
    responder.acceptsQuestions = status == kNoError;
    return status;
}

void SetUpInterfaceList(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    if (responder.acceptsQuestions)
        responder.interfaces = responder.platform->JoinInterfaces();
}

Status uDNS_SetupDNSConfig(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    return responder.acceptsQuestions ? kNoError : kNotRunning;
}

void mDNS_StartExit(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    responder.acceptsQuestions = false;
    // With nothing published there are no goodbyes to allow time for.
    responder.shutdownTime = responder.platform->GetTime();
    responder.platform->Wake();
}

std::optional<Time> GetShutdownTime(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    return responder.shutdownTime;
}

void mDNS_FinalExit(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    responder.acceptsQuestions = false;
    // Each stop erases its own entry, so begin() yields another question every time. The stop
    // takes the lock again, which its re-entrance allows.
    while (!responder.questions.empty())
        mDNS_StopQuery(responder, *responder.questions.begin()->second);
    responder.cache.Reset({});
    responder.interfaces.clear();
    responder.platform->Close();
    responder.platform = nullptr;
}

Time mDNS_Execute(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    const Time now = responder.platform->GetTime();
    // Expired records go first, so that no new question is served one and none passes for a known
    // answer. Queries go last, and so leave out questions that the callbacks have just stopped.
    ExpireRecords(responder, now);
    ServeNewQuestions(responder);
    SendQueries(responder, now);
    return GetNextEventTime(responder, now);
}

Status mDNSPoll(Responder& responder, u32 timeoutMs) {
    std::optional<Datagram> datagram;
    // Holding the lock here would block every other thread for up to the whole time-out.
    const Status status = responder.platform->Poll(timeoutMs, datagram);
    if (datagram) {
        const Duvi::Mutex::ScopedLock lock(&responder.lock);
        HandleDatagram(responder, *datagram, responder.platform->GetTime());
    }
    return status;
}

Time mDNS_TimeNow(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    return responder.platform->GetTime();
}

void ShowTaskSchedulingError(Responder& responder) {
    const Duvi::Mutex::ScopedLock lock(&responder.lock);
    responder.platform->Log(std::string(responder.programName) +
                            ": the event loop has had no rest for a second");
}

}  // namespace MulticastDNS
