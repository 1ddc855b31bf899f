#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Support/DriverRegistry.h"
#include "Support/ScriptedServer.h"
#include "Support/Threads.h"
#include "Vozureru/Common/Local/DeviceLocal.h"

namespace Wire = Support::Wire;
using Support::Bytes;
using Support::ScriptedServer;
using Support::WaitUntil;
using Request = ScriptedServer::Request;

inline Bytes Serialized(const Duvi::IVariant& value) {
    Bytes bytes(value.GetSerializedSize());
    value.Serialize(bytes.data(), bytes.size());
    return bytes;
}

template <class Variant = Duvi::VariantBase>
Variant Parsed(const Bytes& bytes) {
    Variant value;
    EXPECT_EQ(value.Deserialize(bytes.data(), bytes.size()), 0);
    return value;
}

/// The set of one number, as a callback receives it.
inline Bytes Report(i32 value, i32 id) {
    return Wire::Array({Wire::Entry(Wire::Int32(value), id)});
}

inline const Bytes kReadyReport = Report(1, -2);

inline Duvi::DeviceIdentifier IdentifierOf(const std::wstring& instance) {
    Duvi::DeviceIdentifier id;
    id.SetProductGUID(Duvi::WideString(L"010203040912000001000000DECAFBAD"));
    id.SetInstanceGUID(Duvi::WideString(instance.c_str()));
    return id;
}

/// A script that does this in place of answering the frames with one code.
inline ScriptedServer::Script OnCode(i32 code, std::function<void(ScriptedServer&)> action) {
    return [=](ScriptedServer& server, const Request& request) {
        if (request.code == code)
            action(server);
        return request.code == code;
    };
}

/// A script that does this first, and then has the frame answered as usual.
inline ScriptedServer::Script BeforeCode(i32 code, std::function<void(ScriptedServer&)> action) {
    return
        [script = OnCode(code, std::move(action))](ScriptedServer& server, const Request& request) {
            script(server, request);
            return false;
        };
}

/// Holds the thread that passes it until the test opens it.
class Barrier {
public:
    void Pass() {
        mReached.Set();
        EXPECT_EQ(mOpened.Wait(Support::kWaitLimitMs), WAIT_OBJECT_0);
    }

    [[nodiscard]] bool IsReached() { return mReached.Wait(Support::kWaitLimitMs) == WAIT_OBJECT_0; }
    void Open() { mOpened.Set(); }

private:
    Duvi::TrafficLight mReached;
    Duvi::TrafficLight mOpened;
};

/// A callback's context, which keeps the reports.
class Listener {
public:
    static void Callback(void* context, const Duvi::DeviceIdentifier* device,
                         const Duvi::ParamValuesT<Duvi::VariantBase>* values) {
        Listener& self = *static_cast<Listener*>(context);
        if (self.onReport)
            self.onReport(*device);
        const std::lock_guard lock(self.mLock);
        self.mReports.push_back(Serialized(*values));
    }

    std::vector<Bytes> GetReports() {
        const std::lock_guard lock(mLock);
        return mReports;
    }

    /// All reports, once there are this many.
    std::vector<Bytes> WaitFor(std::size_t count) {
        EXPECT_TRUE(WaitUntil([&] { return GetReports().size() >= count; }));
        return GetReports();
    }

    /// Runs inside the callback, before the report is kept. Set it while no report can come.
    std::function<void(const Duvi::DeviceIdentifier&)> onReport;

private:
    std::mutex mLock;
    std::vector<Bytes> mReports;
};

/// An attached device with a server and a listener of its own.
struct ServedDevice {
    ~ServedDevice() { device->Disconnect(); }

    i32 Connect() { return device->Connect(&Listener::Callback, &listener); }

    /// Connects, waits for the readiness report, and forgets the requests so far.
    void ConnectFully() {
        EXPECT_EQ(Connect(), 0);
        listener.WaitFor(1);
        server.TakeMessages();
    }

    /// Whether the server, which answers with the qualifier, gives this number back.
    bool Echoes(i32 number) {
        Duvi::VariantBase value;
        return device->GetParamValue({1, Duvi::VariantFast(number)}, value) > 0 &&
               value.GetInt32() == number;
    }

    const std::wstring instance = Support::NewInstanceName();
    ScriptedServer server{Support::DeviceKeyOf(instance)};
    Listener listener;
    const Duvi::RCPtr<LDeviceLocal> device = LDeviceLocal::Create(IdentifierOf(instance));
};

class AttachedDeviceTest : public testing::Test, protected ServedDevice {
protected:
    // What a test's callback or script refers to must outlive both, so tests keep it here.
    void TearDown() override {
        barrier.Open();
        device->Disconnect();
    }

    Support::DriverRegistry registry;
    Barrier barrier;
};
