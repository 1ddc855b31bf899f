#include <winsock2.h>

#include <iphlpapi.h>
#include <ws2ipdef.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Support/ImportPatch.h"
#include "Support/NestedVariants.h"
#include "Vozureru/Common/DriverValues.h"
#include "Vozureru/Dll/DllTest.h"

using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;

namespace {

using Functions = DllTest;

// Location AABBCCDDEEFF, index 1234.
const std::wstring kLocatedInstance = L"0000000000000000AABBCCDDEEFF1234";

// The instance GUID, location and index of that instance, as a DeviceInfo holds them.
const Bytes kLocatedInstanceFields =
    Hex("0000000000000000 AABBCCDDEEFF1234  FFEEDDCCBBAA0000 3412");

const GUID kProduct = Duvi::DeviceIdentifier::PackProductGUID(kDriverVendorId, kDriverProductId);
const GUID kOtherProduct = {1, 2, 3, {}};

// The set whose only entry has the value 42, the id 7 and the qualifier true.
const Bytes kSet = Hex(R"(
    45000000 01000000 10000000
        39000000 01000000 10000000
            10000000 01000000 06000000 2A000000
            10000000 01000000 06000000 07000000
            0D000000 01000000 01000000 01)");

const Bytes kEmptySet = Hex("0C000000 01000000 10000000");

Bytes FrameOfSet(std::string_view header) {
    return Wire::Join({Hex(header), kSet});
}

HostParamKey MakeKey() {
    HostParamKey key{7, {}};
    key.qualifier.SetBool(true);
    return key;
}

// A text field of a DeviceInfo that was filled with 0xEE before.
Bytes InfoText(std::string_view text) {
    Bytes bytes(64, 0xEE);
    bytes[text.copy(reinterpret_cast<char*>(bytes.data()), 63)] = bytes[63] = 0;
    return bytes;
}

// A DeviceInfo as the library writes it over 0xEE: `instance` holds the instance GUID, location
// and index, and the address and port are 0.
Bytes InfoRecord(const Bytes& product, const Bytes& ids, const Bytes& instance,
                 std::string_view vendorName, std::string_view productName, std::string_view name,
                 Duvi::u8 flag) {
    return Wire::Join({product, InfoText(vendorName), InfoText(productName), ids, instance,
                       InfoText(name), Hex("EEEE 00000000 00000000"), Bytes{flag}, Hex("EEEEEE")});
}

void AnswerWith(Unit& unit, const Bytes& reply) {
    unit.server.SetScript(
        [=](ScriptedServer& server, const Request&) { return server.Reply(reply); });
}

TEST_F(Functions, FindDevicesGivesExactlyTheMatchingDevicesToEveryVariantClass) {
    mRegistry.AddInstance(kLocatedInstance);
    std::vector<Bytes> elements;
    for (const u32 word : {0x04030201u, kDriverVendorId, kDriverProductId, 0xADFBCADEu, 0u, 0u, 0u,
                           0u, 0xDDCCBBAAu, 0x3412FFEEu, 0xCCDDEEFFu, 0xAABB1234u})
        elements.push_back(Wire::Int32(static_cast<i32>(word)));
    const Bytes list = Wire::Array({Wire::Array(elements)});
    const GUID products[] = {kOtherProduct, kProduct};

    VariantBase base;
    Duvi::VariantEx ex;
    VariantFast fast;
    for (Duvi::IVariant* devices : std::initializer_list<Duvi::IVariant*>{&base, &ex, &fast}) {
        SCOPED_TRACE(typeid(*devices).name());
        devices->Assign(FromBytes(Wire::Array({kSet, kSet, kSet})));
        EXPECT_EQ(mDll->FindDevices(products, 2, *devices), 0);
        EXPECT_EQ(ToBytes(*devices), list);
        EXPECT_EQ(mDll->FindDevices(products, 1, *devices), 0);
        EXPECT_EQ(ToBytes(*devices), kEmptySet);
        EXPECT_EQ(mDll->FindDevices(nullptr, 0, *devices), 0);
        EXPECT_EQ(ToBytes(*devices), list);
    }
}

TEST_F(Functions, NoNetworkDeviceIsEverListed) {
    AddConnectedUnit();
    VariantFast remote(1), local(1);
    EXPECT_EQ(mDll->FindRemoteDevices(&kProduct, 1, remote, 1, 2, 3, 4, 5, 6), -4);
    EXPECT_TRUE(remote.IsEmpty());
    EXPECT_EQ(mDll->GetLocalNetworkDevices(1, 2, local), 0);
    EXPECT_TRUE(local.IsEmpty());
}

TEST_F(Functions, LocalAddressesFillNoMoreThanTheRoomGiven) {
    constexpr u32 kUntouched = 0xEEEEEEEE;
    u32 copied = kUntouched, total = 0;
    EXPECT_EQ(mDll->GetLocalIPAddresses(nullptr, 0, &copied, &total), 0);
    EXPECT_EQ(copied, 0u);

    std::vector<u32> addresses(total + 1, kUntouched);
    const i32 result = mDll->GetLocalIPAddresses(addresses.data(), total + 1, &copied, &total);
    EXPECT_EQ(result, static_cast<i32>(total));
    EXPECT_EQ(copied, total);
    EXPECT_THAT(addresses, testing::Contains(0x7F000001u));
    EXPECT_EQ(addresses.back(), kUntouched);
}

// The IPv4 addresses of the adapter list below, in host order and in the list's order.
constexpr u32 kListedAddresses[] = {0xC0A8010A, 0x0A000007, 0xA9FE0102, 0x7F000001};

// What the DLL is shown in place of the computer's adapters, which may have the loopback alone. Of
// three adapters, the first has an IPv6 address between two IPv4 ones, the second no address at
// all, the third two IPv4 ones.
struct AdapterList {
    IP_ADAPTER_ADDRESSES adapters[3];
    IP_ADAPTER_UNICAST_ADDRESS entries[5];
    sockaddr_in inet[std::size(kListedAddresses)];
    sockaddr_in6 inet6;
};

// Stands in for the system's adapter query, with its answer to a table that is too small.
ULONG WINAPI ListAdapters(ULONG, ULONG, void*, IP_ADAPTER_ADDRESSES* table, ULONG* size) {
    if (*size < sizeof(AdapterList)) {
        *size = sizeof(AdapterList);
        return ERROR_BUFFER_OVERFLOW;
    }
    // The caller walks the list by its links, so they must point into its own table.
    AdapterList& list = *new (table) AdapterList{};
    list.adapters[0].Next = &list.adapters[1];
    list.adapters[1].Next = &list.adapters[2];
    list.adapters[0].FirstUnicastAddress = &list.entries[0];
    list.adapters[2].FirstUnicastAddress = &list.entries[3];
    list.entries[0].Next = &list.entries[1];
    list.entries[1].Next = &list.entries[2];
    list.entries[3].Next = &list.entries[4];

    list.inet6.sin6_family = AF_INET6;
    std::memset(&list.inet6.sin6_addr, 0xFE, sizeof(list.inet6.sin6_addr));
    list.entries[1].Address.lpSockaddr = reinterpret_cast<sockaddr*>(&list.inet6);
    const int inetEntries[] = {0, 2, 3, 4};
    for (std::size_t index = 0; index < std::size(kListedAddresses); ++index) {
        list.inet[index].sin_family = AF_INET;
        list.inet[index].sin_addr.s_addr = _byteswap_ulong(kListedAddresses[index]);
        list.entries[inetEntries[index]].Address.lpSockaddr =
            reinterpret_cast<sockaddr*>(&list.inet[index]);
    }
    return NO_ERROR;
}

TEST_F(Functions, LocalAddressesAreTheFirstOnesWhenThereIsRoomForFewer) {
    const Support::ImportPatch<decltype(GetAdaptersAddresses), ListAdapters> patch(
        "GetAdaptersAddresses", mDll->GetModule());
    constexpr u32 kUntouched = 0xEEEEEEEE;
    constexpr u32 kTotal = std::size(kListedAddresses);
    for (u32 capacity = 0; capacity < kTotal; ++capacity) {
        SCOPED_TRACE(capacity);
        std::vector<u32> addresses(kTotal, kUntouched);
        u32 copied = kUntouched, total = kUntouched;
        EXPECT_EQ(mDll->GetLocalIPAddresses(addresses.data(), capacity, &copied, &total),
                  static_cast<i32>(capacity));
        EXPECT_EQ(copied, capacity);
        EXPECT_EQ(total, kTotal);
        std::vector<u32> expected(kTotal, kUntouched);
        std::copy_n(std::begin(kListedAddresses), capacity, expected.begin());
        EXPECT_EQ(addresses, expected);
    }
}

TEST_F(Functions, DeviceInfoComesFromTheIdentifierUntilTheDeviceIsListed) {
    mRegistry.SetInstanceSubKey(kLocatedInstance, L"UserDefinedName", L"B\u00FChne");
    const VariantBase id = Support::IdentifierOf(kLocatedInstance);
    const auto record = [&](const char* vendor, const char* product, const char* name,
                            Duvi::u8 flag) {
        const Bytes ids = Wire::Words({kDriverVendorId, kDriverProductId});
        return InfoRecord(Wire::Join({Hex("01020304"), ids, Hex("DECAFBAD")}), ids,
                          kLocatedInstanceFields, vendor, product, name, flag);
    };
    const auto check = [&](i32 plainResult, i32 resultForAnAddress, const Bytes& expected) {
        DeviceInfo infos[2];
        std::memset(infos, 0xEE, sizeof(infos));
        EXPECT_EQ(mDll->GetDeviceInfo(id, &infos[0], 99), plainResult);
        EXPECT_EQ(mDll->GetLocalNetworkDeviceInfo(id, 0x0A000001, &infos[1]), resultForAnAddress);
        for (const DeviceInfo& info : infos)
            EXPECT_THAT(Duvi::BytesOf(info), testing::ElementsAreArray(expected));
    };

    check(1, E_FAIL, record("", "", "", 1));
    VariantBase devices;
    mDll->FindDevices(nullptr, 0, devices);
    check(0, 0, record("Veravozi", "Zodozer", "B\xC3\xBChne", 0));
}

TEST_F(Functions, DeviceInfoOfAnUnlistedDeviceFailsOnlyForAnotherAddress) {
    // A DeviceIdentifier's address stays behind when its value crosses into the library. So the
    // identifier's own address is 0 there, and 10.0.0.1 another one, even for this identifier.
    constexpr u32 kOtherAddress = 0x0A000001;
    Duvi::DeviceIdentifier addressed = Support::IdentifierOf(kLocatedInstance);
    addressed.SetIPAddress(kOtherAddress);

    const Bytes ids = Wire::Words({kDriverVendorId, kDriverProductId});
    const Bytes product = Wire::Join({Hex("01020304"), ids, Hex("DECAFBAD")});
    const Bytes locatedRecord = InfoRecord(product, ids, kLocatedInstanceFields, "", "", "", 1);
    const VariantBase located = Support::IdentifierOf(kLocatedInstance);
    const VariantBase unlocated = Support::IdentifierOf(L"7E570000000000000000000000000001");
    const VariantBase junk = FromBytes(Wire::Text("junk"));
    // Each passed as it is, so that the library is given the DeviceIdentifier itself.
    const struct {
        const char* what;
        const VariantBase& id;
        Bytes record;
    } identifiers[] = {
        {"with a location", located, locatedRecord},
        {"with an address beside it", addressed, locatedRecord},
        {"without a location", unlocated,
         InfoRecord(product, ids, Hex("7E570000000000000000000000000001 0000000000000000 0000"), "",
                    "", "", 0)},
        {"of no identifier", junk, InfoRecord(Bytes(16), Bytes(8), Bytes(26), "", "", "", 0)},
    };
    const struct {
        const char* call;
        std::function<i32(const VariantBase&, DeviceInfo*)> make;
        i32 result;
    } calls[] = {
        {"GetDeviceInfo", [&](auto& id, auto* info) { return mDll->GetDeviceInfo(id, info, 0); },
         ZEVE_NOT_LISTED},
        {"GetDeviceInfo, whose last argument is no address",
         [&](auto& id, auto* info) { return mDll->GetDeviceInfo(id, info, kOtherAddress); },
         ZEVE_NOT_LISTED},
        {"GetLocalNetworkDeviceInfo, address 0",
         [&](auto& id, auto* info) { return mDll->GetLocalNetworkDeviceInfo(id, 0, info); },
         ZEVE_NOT_LISTED},
        {"GetLocalNetworkDeviceInfo, another address",
         [&](auto& id, auto* info) {
             return mDll->GetLocalNetworkDeviceInfo(id, kOtherAddress, info);
         },
         E_FAIL},
        {"GetLocalNetworkDeviceInfo, the highest address",
         [&](auto& id, auto* info) { return mDll->GetLocalNetworkDeviceInfo(id, ~0u, info); },
         E_FAIL},
    };
    for (const auto& [what, id, record] : identifiers) {
        for (const auto& [call, make, result] : calls) {
            SCOPED_TRACE(std::string(call) + ", an identifier " + what);
            DeviceInfo info;
            std::memset(&info, 0xEE, sizeof(info));
            EXPECT_EQ(make(id, &info), result);
            EXPECT_THAT(Duvi::BytesOf(info), testing::ElementsAreArray(record));
        }
    }
}

TEST_F(Functions, ConnectAsksFiveQuestionsAndReportsReadinessWithTheNames) {
    Unit& unit = AddUnit();
    unit.reports.hook = [&, host = GetCurrentThreadId()](const auto& device, const auto&) {
        EXPECT_NE(GetCurrentThreadId(), host);
        EXPECT_EQ(ToBytes(device), ToBytes(unit.id));
        EXPECT_STREQ(device.GetName().GetText(), L"Unit");
        EXPECT_STREQ(device.GetVendorName().GetText(), L"Vendor");
        EXPECT_STREQ(device.GetProductName().GetText(), L"Product");
    };

    EXPECT_EQ(Connect(unit), 0);
    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(Hex("18000000 02000000 FDFFFFFF  0C000000 01000000 00000000"),
                            Hex("18000000 02000000 FCFFFFFF  0C000000 01000000 00000000"),
                            Hex("18000000 02000000 F7FFFFFF  0C000000 01000000 00000000"),
                            Hex("18000000 02000000 F6FFFFFF  0C000000 01000000 00000000"),
                            Hex("18000000 02000000 F8FFFFFF  0C000000 01000000 00000000")));
    EXPECT_EQ(unit.reports.Next(), Hex(R"(
        44000000 01000000 10000000
            38000000 01000000 10000000
                10000000 01000000 06000000 01000000
                10000000 01000000 06000000 FEFFFFFF
                0C000000 01000000 00000000)"));

    unit.server.Notify(FrameOfSet("51000000 00000000 FAFFFFFF"));
    EXPECT_EQ(unit.reports.Next(), kSet);
}

TEST_F(Functions, ADeviceGoesFromConnectedToListedToUnknown) {
    Unit& unit = AddConnectedUnit();
    const auto expectEveryRequestGives = [&](i32 expected) {
        VariantBase set = FromBytes(kSet), value = set, values = set, ranges = set;
        const i32 results[] = {mDll->GetParamValue(unit.id, MakeKey(), value),
                               mDll->GetParamValues(unit.id, set, values),
                               mDll->GetParamRanges(unit.id, set, ranges),
                               mDll->SetParamValue(unit.id, MakeKey(), set),
                               mDll->SetParamValues(unit.id, set),
                               mDll->RequestParamValues(unit.id, set),
                               mDll->RequestParamRanges(unit.id, set)};
        EXPECT_THAT(results, testing::Each(expected));
        EXPECT_EQ(ToBytes(value), kSet);
        EXPECT_EQ(ToBytes(values), kEmptySet);
        EXPECT_EQ(ToBytes(ranges), kEmptySet);
    };
    EXPECT_EQ(mDll->IsDeviceConnected(unit.id, true, 0), 0);
    EXPECT_EQ(Connect(unit), -5);

    EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
    EXPECT_EQ(mDll->DisconnectDevice(unit.id), 0);
    EXPECT_EQ(mDll->IsDeviceConnected(unit.id, false, 500), -3);
    expectEveryRequestGives(E_FAIL);
    EXPECT_THAT(unit.server.TakeMessages(), IsEmpty());

    EXPECT_EQ(Connect(unit), 0);
    EXPECT_EQ(mDll->ReleaseAll(), 0);
    EXPECT_TRUE(WaitUntil([&] { return unit.server.CountDisconnections() == 2; }));
    EXPECT_EQ(mDll->IsDeviceConnected(unit.id, false, 0), -2);
    EXPECT_EQ(mDll->DisconnectDevice(unit.id), -2);
    expectEveryRequestGives(-2);
}

TEST_F(Functions, GettersSendOneFrameAndReturnTheSizeOfTheReply) {
    Unit& unit = AddConnectedUnit();
    AnswerWith(unit, FrameOfSet("51000000 00000000 00000000"));
    VariantFast value;
    VariantBase values, ranges;

    EXPECT_EQ(mDll->GetParamValue(unit.id, MakeKey(), value), 0x51);
    EXPECT_EQ(mDll->GetParamValues(unit.id, FromBytes(kEmptySet), values), 0x51);
    EXPECT_EQ(mDll->GetParamRanges(unit.id, FromBytes(kSet), ranges), 0x51);

    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(Hex("19000000 02000000 07000000  0D000000 01000000 01000000 01"),
                            Hex("18000000 02000000 F9FFFFFF  0C000000 01000000 10000000"),
                            FrameOfSet("51000000 02000000 FBFFFFFF")));
    EXPECT_EQ(ToBytes(value), Hex("10000000 01000000 06000000 2A000000"));
    EXPECT_EQ(ToBytes(values), kSet);
    EXPECT_EQ(ToBytes(ranges), kSet);
}

TEST_F(Functions, SetGettersLeaveInTheirOutputWhatEachFailureGives) {
    using GetSet = decltype(ZEVE_GetParamValues)*;
    static_assert(std::is_same_v<GetSet, decltype(ZEVE_GetParamRanges)*>);
    const std::pair<const char*, GetSet> getters[] = {{"GetParamValues", mDll->GetParamValues},
                                                      {"GetParamRanges", mDll->GetParamRanges}};
    const Bytes untouched = Wire::Int32(5);
    const Bytes emptyValue = Hex("0C000000 01000000 00000000");
    const auto answering = [](const Bytes& reply) {
        return [=](Unit& unit) {
            AnswerWith(unit, reply);
            return unit.id;
        };
    };
    const auto listed = [](Unit& unit) { return unit.id; };

    const struct {
        const char* failure;
        std::function<VariantBase(Unit&)> arrange;
        VariantBase request;
        i32 result;
        Bytes output;
    } cases[] = {
        {"no such device",
         [](Unit&) { return VariantBase(Support::IdentifierOf(Support::NewInstanceName())); },
         FromBytes(kSet), ZEVE_NO_DEVICE, kEmptySet},
        {"a request too deep", listed, Support::NestedBase(Duvi::kMaxVariantDepth + 1),
         E_INVALIDARG, untouched},
        {"not connected",
         [&](Unit& unit) {
             mDll->DisconnectDevice(unit.id);
             return unit.id;
         },
         FromBytes(kSet), E_FAIL, kEmptySet},
        {"no reply",
         [](Unit& unit) {
             unit.server.SetScript([](ScriptedServer& server, const Request&) {
                 server.Die();
                 return true;
             });
             return unit.id;
         },
         FromBytes(kSet), E_FAIL, kEmptySet},
        {"a reply without a body", answering(Wire::Words({12, 0, 0})), FromBytes(kSet), E_FAIL,
         kEmptySet},
        {"a reply of no kind", answering(FrameOfSet("51000000 03000000 00000000")), FromBytes(kSet),
         E_FAIL, kEmptySet},
        {"a reply of another kind", answering(FrameOfSet("51000000 02000000 00000000")),
         FromBytes(kSet), E_FAIL, kSet},
        {"a reply whose body has no known type",
         answering(Wire::Frame(0, 0, Wire::Words({16, 1, 17, 0}))), FromBytes(kSet), E_FAIL,
         emptyValue},
        {"a reply whose body is too deep",
         answering(Wire::Frame(0, 0, Wire::NestedArrays(Duvi::kMaxVariantDepth + 1))),
         FromBytes(kSet), E_FAIL, emptyValue},
        {"a reply whose body is a reference",
         answering(Wire::Frame(0, 0, Wire::Words({16, 1, 12, 0xDEADBEEF}))), FromBytes(kSet),
         E_FAIL, Wire::Buffer(Hex("EFBEADDE"))},
    };
    for (const auto& [failure, arrange, request, result, output] : cases) {
        for (const auto& [name, get] : getters) {
            SCOPED_TRACE(std::string(name) + ", " + failure);
            Unit& unit = AddConnectedUnit();
            const VariantBase id = arrange(unit);
            VariantBase out = FromBytes(untouched);
            EXPECT_EQ(get(id, request, out), result);
            EXPECT_EQ(ToBytes(out), output);
        }
    }

    // Last, once the library has begun to unload, from a report that the unload waits for.
    Unit& unit = AddConnectedUnit();
    std::vector<std::pair<i32, Bytes>> refused;
    RunInCallback(unit, [&, isConnected = mDll->IsDeviceConnected] {
        if (!WaitUntil([&] { return isConnected(unit.id, false, 0) == ZEVE_NO_MANAGER; }))
            return;
        for (const auto& [name, get] : getters) {
            VariantBase out = FromBytes(untouched);
            refused.emplace_back(get(unit.id, FromBytes(kSet), out), ToBytes(out));
        }
    });
    Unload();
    EXPECT_THAT(refused, ElementsAre(std::pair(ZEVE_NO_MANAGER, untouched),
                                     std::pair(ZEVE_NO_MANAGER, untouched)));
}

TEST_F(Functions, SettersAndOneWayRequestsSendTheirFramesAndReadNothing) {
    Unit& unit = AddConnectedUnit();
    const Bytes entry(kSet.begin() + 12, kSet.end());

    EXPECT_EQ(mDll->SetParamValue(unit.id, MakeKey(), VariantFast(42)), 0);
    EXPECT_EQ(mDll->SetParamValues(unit.id, FromBytes(kEmptySet)), 0);
    EXPECT_EQ(mDll->SetParamValues(unit.id, FromBytes(Wire::Array({Wire::Int32(5), entry}))), 0);
    EXPECT_EQ(mDll->RequestParamValues(unit.id, FromBytes(kSet)), 0);
    EXPECT_EQ(mDll->RequestParamRanges(unit.id, FromBytes(kSet)), 0);

    // An answer shows that the server has read all that came before.
    ASSERT_TRUE(Echoes(unit, 1));
    const Bytes malformedEntry = Hex(R"(
        4C000000 00000000 FAFFFFFF
            40000000 01000000 10000000
                34000000 01000000 10000000
                    0C000000 01000000 00000000
                    10000000 01000000 06000000 FFFFFFFF
                    0C000000 01000000 00000000)");
    EXPECT_THAT(unit.server.TakeMessages(),
                ElementsAre(FrameOfSet("51000000 00000000 FAFFFFFF"), malformedEntry,
                            FrameOfSet("51000000 00000000 FAFFFFFF"),
                            FrameOfSet("51000000 01000000 F9FFFFFF"),
                            FrameOfSet("51000000 01000000 FBFFFFFF"), testing::_));
}

TEST_F(Functions, ALongRequestGoesInPiecesAndALongReplyArrivesWhole) {
    Unit& unit = AddConnectedUnit();
    Bytes payload(9000 - 24);
    std::generate(payload.begin(), payload.end(), [next = 0]() mutable { return ++next % 251; });
    const Bytes body = Wire::Buffer(payload);

    VariantBase values;
    EXPECT_EQ(mDll->GetParamValues(unit.id, FromBytes(body), values), 9000);
    EXPECT_EQ(ToBytes(values), body);
    const std::vector<Bytes> pieces = unit.server.TakeMessages();
    EXPECT_THAT(pieces, ElementsAre(SizeIs(4096), SizeIs(4096), SizeIs(808)));
    EXPECT_EQ(Wire::Join(pieces), Wire::Join({Hex("28230000 02000000 F9FFFFFF"), body}));
}

}  // namespace
