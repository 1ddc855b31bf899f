#pragma once

#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "DuviFramework/ObjectBase/Mutex.h"
#include "Vozureru/MulticastDNS/Cache.h"
#include "Vozureru/MulticastDNS/Platform.h"

// A multicast DNS querier (RFC 6762 and 6763). It asks and listens, and publishes nothing.
//
// One thread, the event loop, calls mDNS_Execute() and mDNSPoll() in turn. Callbacks run inside
// those two and nowhere else, with the responder's lock held. The other functions may be called
// from any thread and, except for the first and the last of a responder's life, from a callback.

namespace MulticastDNS {

struct Responder;
struct Question;

/// Reports a record that answers the question, or that no longer does. `answer` is valid for the
/// call. The callback may start and stop any question, and free one that is stopped.
///
/// A browse hears of a record once. Other questions hear of it again if the cache couldn't keep it.
using QuestionCallback = void (*)(Responder& responder, Question& question,
                                  const ResourceRecord& answer, bool added);

/// A continuous question. It belongs to the caller, who keeps it in place and unchanged from its
/// start to its stop.
struct Question {
    RecordKey key;
    /// There is one answer at most, so asking can pause while the cache has it.
    bool expectsUniqueAnswer = false;
    QuestionCallback callback = nullptr;
    void* context = nullptr;

    /// The responder's own. The serial is 0 while the question isn't running.
    u64 serial = 0;
    Time nextQuery = 0;
    Time interval = 0;

    bool IsActive() const { return serial != 0; }
};

struct Responder {
    /// The name begins each log line, and must outlive the responder.
    explicit Responder(std::string_view name) : programName(name) {}

    const std::string_view programName;

    /// Guards all below. It is re-entrant, and callers may hold it to make several calls one step.
    /// A lock that a callback takes comes after this one.
    Duvi::Mutex lock;

    /// Set from mDNS_Init() to mDNS_FinalExit().
    Platform* platform = nullptr;
    bool acceptsQuestions = false;
    std::optional<Time> shutdownTime;
    std::vector<NetworkInterface> interfaces;
    Cache cache;

    /// By serial, which counts starts. A walk goes by serial too, since any callback may free the
    /// question that an iterator would rest on.
    std::map<u64, Question*> questions;
    u64 lastSerial = 0;
    /// Later questions have yet to be given what the cache holds for them.
    u64 lastServedSerial = 0;
    /// When the questions just started are first asked, all in one packet.
    Time firstQueryTime = 0;
    /// No record is asked for again before this.
    Time earliestRefresh = 0;
    std::minstd_rand random;
};

/// Opens the platform. It and the storage, which may be empty, are borrowed until
/// mDNS_FinalExit(), which is due whatever the result.
[[nodiscard]] Status mDNS_Init(Responder& responder, Platform& platform,
                               std::span<CacheEntity> cacheStorage);

/// Takes the interfaces that are up now as the ones to ask and listen on.
void SetUpInterfaceList(Responder& responder);

/// Sets up the means of lookup. Only the local link is ever asked, so there are no name servers to
/// find, and the result just tells whether the responder can ask.
Status uDNS_SetupDNSConfig(Responder& responder);

/// Refuses further questions, sets the shutdown time and wakes the poll.
void mDNS_StartExit(Responder& responder);

/// When the exit that was started is complete, or nothing while none was.
std::optional<Time> GetShutdownTime(Responder& responder);

/// Stops every question and closes the platform. The event loop must have ended.
void mDNS_FinalExit(Responder& responder);

/// Does what is due, and returns the time at which something next will be, or kNever.
Time mDNS_Execute(Responder& responder);

/// Waits without the lock for a packet, a new question or a shutdown, and handles the packet.
[[nodiscard]] Status mDNSPoll(Responder& responder, u32 timeoutMs);

Time mDNS_TimeNow(Responder& responder);

/// Logs that the event loop finds work due at every pass.
void ShowTaskSchedulingError(Responder& responder);

/// Starts a question whose key, callback and context are filled in.
[[nodiscard]] Status mDNS_StartQuery(Responder& responder, Question& question);

/// Starts a question, on every interface, for the PTR records that name a service's instances.
[[nodiscard]] Status mDNS_StartBrowse(Responder& responder, Question& question,
                                      const DomainName& serviceType, const DomainName& domain,
                                      QuestionCallback callback, void* context);

/// On return the question's callback isn't running on another thread and won't be called again.
/// Does nothing to a question that isn't running.
void mDNS_StopQuery(Responder& responder, Question& question);

}  // namespace MulticastDNS
