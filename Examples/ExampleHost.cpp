// Finds the first device, connects, changes its output level, and hears the device confirm it.

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "Vozureru/Common/Vozureru.h"

namespace {

using Duvi::i32;
using Duvi::VariantBase;
using Duvi::VariantFast;
using ParamValues = Duvi::ParamValuesT<VariantFast>;

// A device's maker documents its parameters. This one is the simulator's, in dB.
constexpr i32 kOutputLevel = 1;
constexpr i32 kWantedLevel = -6;

void Check(i32 result, const std::string& step) {
    if (result < 0)
        throw std::runtime_error("can't " + step + ": result " + std::to_string(result));
}

/// Carries the device's reports from its thread to ours.
class Inbox {
public:
    static void OnReport(void* context, const Duvi::DeviceIdentifier*,
                         const Duvi::ParamValuesT<VariantBase>* values) {
        static_cast<Inbox*>(context)->Add(ParamValues(*values));
    }

    i32 WaitFor(i32 id) {
        std::unique_lock lock(mLock);
        if (!mAdded.wait_for(lock, std::chrono::seconds(30), [&] { return mValues.contains(id); }))
            throw std::runtime_error("no report of parameter " + std::to_string(id));
        return mValues.extract(id).mapped();
    }

private:
    void Add(const ParamValues& values) {
        const std::lock_guard lock(mLock);
        for (Duvi::u32 index = 0; index < values.GetCount(); ++index) {
            VariantFast value, qualifier;
            if (i32 id = 0; values.GetAt(index, value, id, qualifier) >= 0)
                mValues[id] = value.GetInt32();
        }
        mAdded.notify_all();
    }

    std::mutex mLock;
    std::condition_variable mAdded;
    std::map<i32, i32> mValues;
};

VariantBase FindFirstDevice() {
    VariantBase devices, first;
    Check(ZEVE_FindDevices(nullptr, 0, devices), "list the devices");
    std::printf("Found %u device(s)\n", devices.GetCount());
    if (devices.GetAt(0, first) < 0)
        throw std::runtime_error("no device is attached");
    return first;
}

void PrintNames(const VariantBase& device) {
    DeviceInfo info;
    Check(ZEVE_GetDeviceInfo(device, &info, 0), "get the device's names");
    std::printf("Connected to \"%s\", a %s %s (USB %04X:%04X)\n", info.deviceName, info.vendorName,
                info.productName, info.vendorId, info.productId);
}

void PrintLevelRange(const VariantBase& device) {
    ParamValues request;
    request.SetSingleValue({kOutputLevel}, VariantFast());
    VariantBase plainRequest, ranges;
    Check(ZEVE_GetParamRanges(device, request.CopyTo(plainRequest), ranges), "get the range");

    VariantFast range, qualifier;
    i32 id = 0;
    Check(ParamValues(ranges).GetAt(0, range, id, qualifier), "read the range");
    std::printf("The output level runs from %d to %d dB\n", range.GetAt(0).GetInt32(),
                range.GetAt(1).GetInt32());
}

void ChangeLevel(const VariantBase& device, Inbox& inbox) {
    const HostParamKey key{kOutputLevel, {}};
    Check(ZEVE_SetParamValue(device, key, VariantFast(kWantedLevel)), "set the level");
    std::printf("Set it to %d dB\n", kWantedLevel);

    const i32 reported = inbox.WaitFor(kOutputLevel);
    std::printf("The device reports %d dB\n", reported);

    VariantBase level;
    Check(ZEVE_GetParamValue(device, key, level), "read the level");
    std::printf("It reads back as %d dB\n", level.GetInt32());

    if (reported != kWantedLevel || level.GetInt32() != kWantedLevel)
        throw std::runtime_error("the device didn't take the level");
}

}  // namespace

int main() {
    // The callback's context has to outlive the connection.
    Inbox inbox;
    try {
        const VariantBase device = FindFirstDevice();
        Check(ZEVE_ConnectDevice(device, Inbox::OnReport, &inbox), "connect");
        if (!inbox.WaitFor(kReadinessParam))
            throw std::runtime_error("the device isn't ready");

        PrintNames(device);
        PrintLevelRange(device);
        ChangeLevel(device, inbox);

        Check(ZEVE_DisconnectDevice(device), "disconnect");
        std::puts("Disconnected");
        return 0;
    } catch (const std::exception& error) {
        ZEVE_ReleaseAll();
        std::fflush(stdout);
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }
}
