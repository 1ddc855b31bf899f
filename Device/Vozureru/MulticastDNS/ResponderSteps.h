#pragma once

#include "Vozureru/MulticastDNS/Responder.h"

// The steps of the event loop, for the responder's own files. Each needs the lock held.

namespace MulticastDNS {

/// Removes the records whose time is up, and tells the questions that knew of them.
void ExpireRecords(Responder& responder, Time now);

/// Gives each question that was started since the last call what the cache holds for it.
void ServeNewQuestions(Responder& responder);

/// Caches the records of a response and tells the questions. Ignores any other datagram.
void HandleDatagram(Responder& responder, const Datagram& datagram, Time now);

/// Asks the questions that are due, and for the needed records that will soon expire.
void SendQueries(Responder& responder, Time now);

}  // namespace MulticastDNS
