#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

#include "Benchmarks/Benchmark.h"
#include "Benchmarks/CannedServer.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "Support/DriverRegistry.h"
#include "Support/LoadedLibrary.h"
#include "Support/Threads.h"
#include "Vozureru/Common/Frame.h"

namespace Benchmarks {
namespace {

using Duvi::VariantBase;
using Support::Bytes;
namespace Wire = Support::Wire;

constexpr i32 kParam = 1;

void Require(bool condition) {
    if (!condition)
        throw std::runtime_error("a call to the library or on a pipe failed");
}

Workload Repeat(const char* label, std::size_t count, std::function<void()> operation) {
    return {label, count, [=] {
                for (std::size_t done = 0; done < count; ++done)
                    operation();
            }};
}

/// One end of a pipe that moves ready-made bytes: blocking, with no lock, time limit or decoding.
class BarePipe {
public:
    explicit BarePipe(const std::wstring& name)
        : mPipe(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            0, nullptr)) {
        DWORD mode = PIPE_READMODE_MESSAGE;
        Require(SetNamedPipeHandleState(mPipe.Get(), &mode, nullptr, nullptr));
    }

    /// In the pieces that a server expects.
    void Write(Duvi::ByteSpan frame) {
        constexpr std::size_t kPieceSize = 4096;
        for (DWORD written = 0; !frame.empty(); frame = frame.subspan(written)) {
            const auto size = static_cast<DWORD>(std::min(frame.size(), kPieceSize));
            Require(WriteFile(mPipe.Get(), frame.data(), size, &written, nullptr));
        }
    }

    void Read() {
        DWORD size = 0;
        Require(ReadFile(mPipe.Get(), mBuffer.data(), static_cast<DWORD>(mBuffer.size()), &size,
                         nullptr));
    }

private:
    const Duvi::UniqueHandle mPipe;
    Bytes mBuffer = Bytes(64 << 10);
};

/// Two servers that are alike: the DLL is connected to one, and a bare client to the other.
struct Rig {
    explicit Rig(const std::map<i32, Bytes>& replies)
        : server(Support::DeviceKeyOf(instance), replies), bareServer(bareKey, replies) {
        Require(dll.ConnectDevice(id, CountReport, this) == ZEVE_OK);
        AwaitReports();
    }

    static void CountReport(void* context, const Duvi::DeviceIdentifier*,
                            const Duvi::ParamValuesT<VariantBase>*) {
        Rig& rig = *static_cast<Rig*>(context);
        if (--rig.reportsOwed == 0)
            rig.allReported.Set();
    }

    void AwaitReports() { Require(allReported.Wait(Support::kWaitLimitMs) == WAIT_OBJECT_0); }

    void ExchangeBare(const Bytes& request) {
        bareRequests.Write(request);
        bareRequests.Read();
    }

    Support::DriverRegistry registry;
    const std::wstring instance = registry.AddInstance();
    const VariantBase id = Support::IdentifierOf(instance);
    const std::wstring bareKey = Support::DeviceKeyOf(Support::NewInstanceName());
    CannedServer server;
    CannedServer bareServer;
    BarePipe bareRequests{LR"(\\.\pipe\S)" + bareKey};
    BarePipe bareNotifications{LR"(\\.\pipe\N)" + bareKey};
    std::atomic<int> reportsOwed = 1;
    Duvi::Event allReported{true};
    const Support::LoadedLibrary dll;
};

const Benchmark kGetValue("get-value-vs-bare-pipe", 1.1, [] {
    constexpr std::size_t kCount = 200;
    Rig rig({{kParam, Wire::ValueReply(Wire::Int32(42), kParam)}});
    const HostParamKey key{kParam, {}};
    const Bytes request = Wire::Frame(2, kParam, Wire::Empty());
    VariantBase value;

    return CompareTimes(Repeat("ZEVE_GetParamValue", kCount,
                               [&] { Require(rig.dll.GetParamValue(rig.id, key, value) > 0); }),
                        Repeat("bare pipe", kCount, [&] { rig.ExchangeBare(request); }));
});

const Benchmark kGetValues("get-1000-values-vs-bare-pipe", 2, [] {
    constexpr std::size_t kCount = 30;
    std::vector<Bytes> keys, entries;
    for (i32 id = 0; id < 1000; ++id) {
        keys.push_back(Wire::Entry(Wire::Empty(), id));
        entries.push_back(Wire::Entry(Wire::Int32(id), id));
    }
    Rig rig({{kValuesCode, Wire::Frame(0, kValuesCode, Wire::Array(entries))}});
    const Bytes body = Wire::Array(keys);
    const Bytes request = Wire::Frame(2, kValuesCode, body);
    VariantBase descriptors, values;
    Require(descriptors.Deserialize(body.data(), static_cast<u32>(body.size())) == 0);

    return CompareTimes(
        Repeat("ZEVE_GetParamValues", kCount,
               [&] { Require(rig.dll.GetParamValues(rig.id, descriptors, values) > 0); }),
        Repeat("bare pipe", kCount, [&] { rig.ExchangeBare(request); }));
});

const Benchmark kNotification("notification-vs-bare-pipe", 1.25, [] {
    Rig rig({});
    const Bytes setRequest = Wire::Notification(Wire::Empty(), kParam);
    const auto hear = [&] {
        rig.reportsOwed = CannedServer::kBurst;
        Require(rig.dll.SetParamValue(rig.id, {kParam, {}}, VariantBase()) == 0);
        rig.AwaitReports();
    };
    const auto read = [&] {
        rig.bareRequests.Write(setRequest);
        for (int count = 0; count < CannedServer::kBurst; ++count)
            rig.bareNotifications.Read();
    };
    return CompareTimes({"callback", CannedServer::kBurst, hear},
                        {"bare pipe", CannedServer::kBurst, read});
});

const Benchmark kScan("scan-growth", 1.5, [] {
    constexpr u32 kFew = 16;
    constexpr u32 kMany = 256;
    Support::DriverRegistry few, many;
    const Support::LoadedLibrary dll;
    const auto list = [&](u32 instances) {
        VariantBase devices;
        dll.FindDevices(nullptr, 0, devices);
        Require(devices.GetCount() == instances);
    };

    // Only the second scan has a full list to search and replace. The release keeps one workload
    // from paying for the other's devices.
    const auto scan = [&](const char* label, Support::DriverRegistry& registry, u32 instances) {
        for (u32 count = 0; count < instances; ++count)
            registry.AddInstance();
        return Workload{label, 2 * kMany, [=, &dll, &registry] {
                            registry.MakeCurrent();
                            for (u32 scanned = 0; scanned < kMany; scanned += instances) {
                                list(instances);
                                list(instances);
                                dll.ReleaseAll();
                            }
                        }};
    };
    return CompareTimes(scan("one of 256 instances", many, kMany),
                        scan("one of 16 instances", few, kFew));
});

}  // namespace
}  // namespace Benchmarks
