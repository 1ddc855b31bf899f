#include "Support/ScriptedServer.h"

#include <utility>

namespace Support {
namespace {

struct FrameHead {
    Duvi::u32 total;
    Duvi::u32 kind;
    Duvi::i32 code;
};

constexpr Duvi::u32 kRequestWithReply = 2;

}  // namespace

ScriptedServer::ScriptedServer(const std::wstring& deviceKey, Script script)
    : mRequestPipe(LR"(\\.\pipe\S)" + deviceKey),
      mNotificationPipe(LR"(\\.\pipe\N)" + deviceKey),
      mResumed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      mScript(std::move(script)) {
    OpenPipes();
    mThread = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
    Die();
    mThread.join();
}

void ScriptedServer::SetScript(Script script) {
    const std::lock_guard lock(mLock);
    mScript = std::move(script);
}

void ScriptedServer::Die() {
    const std::lock_guard lock(mLock);
    mDead = true;
    mRequestPipe.Close();
    mNotificationPipe.Close();
    Resume();
}

void ScriptedServer::EndNotifications() {
    const std::lock_guard lock(mLock);
    mNotificationPipe.Close();
}

void ScriptedServer::Stall() {
    WaitForSingleObject(mResumed.Get(), INFINITE);
}

void ScriptedServer::Resume() {
    SetEvent(mResumed.Get());
}

std::vector<Bytes> ScriptedServer::TakeMessages() {
    const std::lock_guard lock(mLock);
    return std::exchange(mMessages, {});
}

void ScriptedServer::Serve() {
    while (mRequestPipe.Accept()) {
        ++mConnections;
        while (const std::optional<Request> request = ReadRequest())
            Handle(*request);
        if (!OpenPipes())
            return;
        ++mDisconnections;
    }
}

bool ScriptedServer::OpenPipes() {
    const std::lock_guard lock(mLock);
    if (mDead)
        return false;

    // The library opens the request pipe first, and must then find the new notification pipe.
    mNotificationPipe.Open();
    mRequestPipe.Open();
    return true;
}

std::optional<ScriptedServer::Request> ScriptedServer::ReadRequest() {
    Bytes frame;
    while (const std::optional<Bytes> message = mRequestPipe.Read()) {
        {
            const std::lock_guard lock(mLock);
            mMessages.push_back(*message);
        }
        frame.insert(frame.end(), message->begin(), message->end());
        const std::optional<FrameHead> head = Duvi::ByteReader(frame).Peek<FrameHead>();
        if (head && frame.size() >= head->total)
            return Request{head->kind, head->code, {frame.begin() + sizeof(*head), frame.end()}};
    }
    return std::nullopt;
}

void ScriptedServer::Handle(const Request& request) {
    std::unique_lock lock(mLock);
    const Script script = mScript;
    lock.unlock();

    if ((script && script(*this, request)) || request.kind != kRequestWithReply)
        return;
    if (request.code == -4)
        Notify(Wire::Handshake(kToken));
    Reply(MakeUsualReply(request));
}

Bytes ScriptedServer::MakeUsualReply(const Request& request) {
    switch (request.code) {
        case -3:
            return Wire::ValueReply(Wire::Int64(kToken), request.code);
        case -4:
            return Wire::ValueReply(Wire::Bool(true), request.code);
        case -8:
            return Wire::ValueReply(Wire::Text("Unit"), request.code);
        case -9:
            return Wire::ValueReply(Wire::Text("Vendor"), request.code);
        case -10:
            return Wire::ValueReply(Wire::Text("Product"), request.code);
        case -5:
        case -7:
            return Wire::Frame(0, request.code, request.body);
        default:
            return Wire::ValueReply(request.body, request.code);
    }
}

}  // namespace Support
