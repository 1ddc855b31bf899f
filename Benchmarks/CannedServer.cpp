#include "Benchmarks/CannedServer.h"

#include <windows.h>

#include <optional>
#include <utility>

#include "Vozureru/Common/Frame.h"

namespace Benchmarks {
namespace {

using Support::Bytes;
namespace Wire = Support::Wire;

constexpr DWORD kPipeSize = 64 << 10;
constexpr i64 kToken = 1;

HANDLE MakePipe(const std::wstring& name) {
    return CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX,
                            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, kPipeSize, kPipeSize, 0,
                            nullptr);
}

void Write(const Duvi::UniqueHandle& pipe, const Bytes& message) {
    DWORD written = 0;
    WriteFile(pipe.Get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr);
}

std::optional<FrameHeader> ReadFrame(const Duvi::UniqueHandle& pipe, Bytes& buffer) {
    std::optional<FrameHeader> header;
    for (DWORD received = 0, size = 0; !header || received < header->totalLength;
         received += size) {
        if (!ReadFile(pipe.Get(), buffer.data(), static_cast<DWORD>(buffer.size()), &size, nullptr))
            return std::nullopt;
        if (!header)
            header = Duvi::ByteReader(buffer).Peek<FrameHeader>();
    }
    return header;
}

}  // namespace

CannedServer::CannedServer(const std::wstring& deviceKey, std::map<i32, Bytes> replies)
    : mRequestPipe(MakePipe(LR"(\\.\pipe\S)" + deviceKey)),
      mNotificationPipe(MakePipe(LR"(\\.\pipe\N)" + deviceKey)),
      mReplies(std::move(replies)) {
    mReplies[kConnectionTokenParam] = Wire::ValueReply(Wire::Int64(kToken));
    mReplies[kHandshakeParam] = Wire::ValueReply(Wire::Bool(true));
    for (const i32 name : {kDeviceNameParam, kVendorNameParam, kProductNameParam})
        mReplies[name] = Wire::ValueReply(Wire::Text("Name"));
    mThread = std::jthread([this] { Serve(); });
}

void CannedServer::Serve() {
    const Bytes notification = Wire::Notification(Wire::Int32(42), 1);
    Bytes buffer(kPipeSize);
    ConnectNamedPipe(mRequestPipe.Get(), nullptr);
    while (const std::optional<FrameHeader> header = ReadFrame(mRequestPipe, buffer)) {
        if (header->kind == FrameKind::kValues) {
            for (int count = 0; count < kBurst; ++count)
                Write(mNotificationPipe, notification);
            continue;
        }
        if (header->code == kHandshakeParam)
            Write(mNotificationPipe, Wire::Handshake(kToken));
        Write(mRequestPipe, mReplies.at(header->code));
    }
}

}  // namespace Benchmarks
