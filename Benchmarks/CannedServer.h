#pragma once

#include <map>
#include <string>
#include <thread>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "Support/Wire.h"

namespace Benchmarks {

/// A companion server for one connection that does the least it can, since its time counts on both
/// sides of a ratio and would hide the client's. The client must come, and be gone before the
/// server is destroyed.
class CannedServer {
public:
    /// The notifications that follow each set request, a message each.
    static constexpr int kBurst = 500;

    /// `replies` holds the frame that answers each code, beyond those of a connect.
    CannedServer(const std::wstring& deviceKey, std::map<Duvi::i32, Support::Bytes> replies);

private:
    void Serve();

    const Duvi::UniqueHandle mRequestPipe;
    const Duvi::UniqueHandle mNotificationPipe;
    std::map<Duvi::i32, Support::Bytes> mReplies;
    std::jthread mThread;
};

}  // namespace Benchmarks
