#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>

#include "Support/DriverRegistry.h"
#include "Support/LoadedLibrary.h"
#include "Support/ScriptedServer.h"
#include "Support/Threads.h"

using Duvi::i32;
using Duvi::u32;
using Duvi::VariantBase;
using Duvi::VariantFast;
using Support::Bytes;
using Support::Hex;
using Support::ScriptedServer;
using Support::WaitUntil;
using Request = ScriptedServer::Request;
namespace Wire = Support::Wire;

Bytes ToBytes(const Duvi::IVariant& value);
VariantBase FromBytes(const Bytes& bytes);

/// The set that holds just this value.
Bytes SetOf(i32 value, i32 id);

/// What a callback has heard. Pass Record as the callback, and the object as its context.
class Reports {
public:
    static void Record(void* context, const Duvi::DeviceIdentifier* device,
                       const Duvi::ParamValuesT<VariantBase>* values);

    /// Waits for the next set, and gives its bytes; or none, when it doesn't come.
    Bytes Next();
    bool IsEmpty();

    /// Runs inside the callback, before the set is recorded. Set it while nothing is reported.
    std::function<void(const Duvi::DeviceIdentifier& device, const VariantBase& values)> hook;

private:
    std::mutex mLock;
    std::deque<Bytes> mSets;
};

/// A registered instance with a server.
struct Unit {
    explicit Unit(const std::wstring& instance);

    const VariantBase id;
    ScriptedServer server;
    Reports reports;
};

/// Gives each test a freshly loaded DLL and a registry of its own.
class DllTest : public testing::Test {
protected:
    Unit& AddUnit() { return mUnits.emplace_back(mRegistry.AddInstance()); }

    /// Also takes the frames and the report of the connect out of the way.
    Unit& AddConnectedUnit();

    i32 Connect(Unit& unit) { return mDll->ConnectDevice(unit.id, Reports::Record, &unit.reports); }

    /// Whether a request gets its own answer, which a server left to itself gives.
    bool Echoes(const Unit& unit, i32 number);

    /// Has the connected unit report, and returns once the callback has begun `work`.
    static void RunInCallback(Unit& unit, const std::function<void()>& work);

    /// Unloads the library, which waits for a report that is running.
    void Unload();

    Support::DriverRegistry mRegistry;
    std::list<Unit> mUnits;
    std::optional<Support::LoadedLibrary> mDll{std::in_place};
};
