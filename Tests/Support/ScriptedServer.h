#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Support/ServerPipe.h"
#include "Support/Wire.h"

namespace Support {

/// A companion server for one device, on real pipes and a thread of its own. It serves one
/// connection after another, and behaves well unless a script or the test makes it do otherwise.
/// Any thread may call it, the script included.
///
/// Left to itself it answers
///   -3           with kToken,
///   -4           with true, after sending the handshake,
///   -8, -9, -10  with "Unit", "Vendor" and "Product",
///   -5, -7       with the request's own body,
///   other ids    with the request's qualifier.
class ScriptedServer {
public:
    static constexpr Duvi::i64 kToken = 0x1122334455667788;

    struct Request {
        Duvi::u32 kind;
        Duvi::i32 code;
        Bytes body;
    };

    /// Sees each frame first, on the server's thread. Returns true when it has dealt with the
    /// frame, if only by ignoring it, and false to have it answered in the usual way.
    using Script = std::function<bool(ScriptedServer&, const Request&)>;

    /// Both pipes exist on return.
    explicit ScriptedServer(const std::wstring& deviceKey, Script script = {});
    ~ScriptedServer();

    void SetScript(Script script);

    /// Each writes one message, whatever its bytes. They block while the pipe is full, and return
    /// false when the connection has ended.
    bool Reply(Duvi::ByteSpan message) { return mRequestPipe.Write(message); }
    bool Notify(Duvi::ByteSpan message) { return mNotificationPipe.Write(message); }

    /// Closes both pipes for good, as the end of the process would.
    void Die();

    /// Closes this connection's notification pipe alone.
    void EndNotifications();

    /// For a script: blocks until Resume() or Die(). Meanwhile the server reads nothing and ends
    /// neither pipe, even when the library disconnects.
    void Stall();
    void Resume();

    /// The messages read from the request pipe since the last call. A script sees a frame only
    /// after its messages are here.
    std::vector<Bytes> TakeMessages();

    /// How often the request pipe was opened, and how often it was seen closed again.
    int CountConnections() const { return mConnections; }
    int CountDisconnections() const { return mDisconnections; }

private:
    void Serve();
    bool OpenPipes();
    std::optional<Request> ReadRequest();
    void Handle(const Request& request);
    static Bytes MakeUsualReply(const Request& request);

    ServerPipe mRequestPipe;
    ServerPipe mNotificationPipe;
    const Duvi::UniqueHandle mResumed;
    std::atomic<int> mConnections = 0;
    std::atomic<int> mDisconnections = 0;

    std::mutex mLock;
    bool mDead = false;
    Script mScript;
    std::vector<Bytes> mMessages;

    std::thread mThread;
};

}  // namespace Support
