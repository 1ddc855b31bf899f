#pragma once

// The library's interface: all that a host needs to find devices, connect to them, and read and
// change their parameters.
//
// Results. 0 and all positive results mean success, so test for < 0 and not for != 0. Every
// function returns ZEVE_NO_MANAGER, and does nothing, once the library has begun to unload.
//
// Depth. What a function sends may hold arrays Duvi::kMaxVariantDepth (64) levels deep, the
// outermost counted, and no device sends a deeper value either. A function returns E_INVALIDARG for
// a key or value that would lie deeper than that where it is sent, for a set deeper than that, even
// where the deep part is never sent, or for an identifier that is deeper: it sends nothing and
// leaves its outputs alone. ZEVE_SetParamValue sends its value and qualifier in the entry of a set,
// two levels down, so they may be 62 deep; everything else goes out as deep as the host passed it.
//
// Threads. Every function is safe on several threads at once, and inside the callback. Requests to
// one device take turns.
//
// Memory. Results own nothing of the library and may outlive it. Only the callback and its context
// are remembered beyond the call that they were given to. Pointers are not tested for null.
// Exceptions, std::bad_alloc above all, pass through to the caller.
//
// Unloading. FreeLibrary disconnects every device as ZEVE_ReleaseAll does. Don't call it from the
// callback, or while another of the host's threads is inside the library. It waits for a running
// report with Windows' loader lock held, so call ZEVE_ReleaseAll first if the callback may need
// that lock, as it does to load a library or to connect. A process may simply exit.

#include <windows.h>

#include <cstddef>

#include "DuviFramework/ObjectBase/Types.h"
#include "DuviFramework/Utilities/Storage/DeviceIdentifier.h"
#include "DuviFramework/Utilities/Storage/ParamSets.h"
#include "DuviFramework/Utilities/Storage/VariantBase.h"

/// The library's own results. Requests also fail with E_FAIL.
enum : Duvi::i32 {
    ZEVE_OK = 0,
    /// From ZEVE_ConnectDevice: connected, but the device says that it isn't ready.
    ZEVE_NOT_READY = 1,
    /// From the two information functions: the record was made from the identifier alone.
    ZEVE_NOT_LISTED = 1,
    ZEVE_NO_MANAGER = -1,
    /// From ZEVE_GetParamValue: no reply came, or it didn't hold exactly one value.
    ZEVE_BAD_REPLY = -1,
    /// The identifier isn't on the list.
    ZEVE_NO_DEVICE = -2,
    ZEVE_NOT_CONNECTED = -3,
    ZEVE_NOT_SUPPORTED = -4,
    ZEVE_ALREADY_CONNECTED = -5,
    ZEVE_CONNECT_FAILED = -6,
};

/// The id under which the callback hears that a device has begun to report. The value is the
/// device's ready flag, as a 32-bit integer.
inline constexpr Duvi::i32 kReadinessParam = -2;

/// Names one parameter. Negative ids belong to the system.
struct HostParamKey {
    Duvi::i32 id = 0;
    Duvi::VariantBase qualifier;
};

/// The names are UTF-8 and terminated. They are cut at 63 bytes, even inside a character.
struct DeviceInfo {
    GUID productGuid;
    char vendorName[64];
    char productName[64];
    Duvi::u32 vendorId;
    Duvi::u32 productId;
    GUID instanceGuid;
    /// 48 bits, or 0 for none.
    Duvi::u64 instanceLocation;
    Duvi::u16 instanceIndex;
    char deviceName[64];
    /// In host byte order. This and the port are 0 for an attached device.
    Duvi::u32 ipAddress;
    Duvi::u32 port;
    /// 1 for a device that isn't listed and has a location, else 0.
    Duvi::u8 flag;
};

static_assert(offsetof(DeviceInfo, productGuid) == 0);
static_assert(offsetof(DeviceInfo, vendorName) == 16);
static_assert(offsetof(DeviceInfo, productName) == 80);
static_assert(offsetof(DeviceInfo, vendorId) == 144);
static_assert(offsetof(DeviceInfo, productId) == 148);
static_assert(offsetof(DeviceInfo, instanceGuid) == 152);
static_assert(offsetof(DeviceInfo, instanceLocation) == 168);
static_assert(offsetof(DeviceInfo, instanceIndex) == 176);
static_assert(offsetof(DeviceInfo, deviceName) == 178);
static_assert(offsetof(DeviceInfo, ipAddress) == 244);
static_assert(offsetof(DeviceInfo, port) == 248);
static_assert(offsetof(DeviceInfo, flag) == 252);
static_assert(sizeof(DeviceInfo) == 256);

/// Hears a connection's reports, beginning with kReadinessParam, which may come before
/// ZEVE_ConnectDevice has returned. It runs on that connection's thread, one report at a time, and
/// must not throw. Further reports stay in the pipe until it returns, so a request made here times
/// out if the server won't answer while that pipe is full.
///
/// `values` is valid during the call. A copy of it is the host's own, and may outlive the library.
///
/// `device` never changes, even when the device's names, address or port do: a later report then
/// passes another. It stays valid until the device has been disconnected and then dropped from the
/// list, by a scan, a release or the unload. A copy as a VariantBase is the host's own. A copy as a
/// DeviceIdentifier, or of one of its names, shares text with the library, and must be destroyed
/// before the library is unloaded.
using DeviceNotificationCallback =
    void(__cdecl*)(void* context, const Duvi::DeviceIdentifier* device,
                   const Duvi::ParamValuesT<Duvi::VariantBase>* values);

extern "C" {

// Finding devices.

/// Lists the devices that the driver knows, and those that are connected, and makes `devices` an
/// array of their identifiers. With a `count` above 0, the array holds only the devices of these
/// products. Devices with a location come first; then the attached ones, latest first; then the
/// detached ones. Returns 0.
Duvi::i32 __cdecl ZEVE_FindDevices(const GUID* productGuids, Duvi::u32 count,
                                   Duvi::IVariant& devices);

/// Clears `devices` and returns ZEVE_NOT_SUPPORTED.
Duvi::i32 __cdecl ZEVE_FindRemoteDevices(const GUID* productGuids, Duvi::u32 count,
                                         Duvi::IVariant& devices, Duvi::u32, Duvi::u32, Duvi::u32,
                                         Duvi::u32, Duvi::u32, Duvi::u32);

/// Clears `devices` and returns 0.
Duvi::i32 __cdecl ZEVE_GetLocalNetworkDevices(Duvi::u32, Duvi::u32, Duvi::IVariant& devices);

/// Fills `info` with a listed device's names and ids, and returns 0. For a device that isn't
/// listed, it fills them from the value of `id` alone, so that the names are empty and the address
/// and port 0, and returns ZEVE_NOT_LISTED. The last argument isn't used.
Duvi::i32 __cdecl ZEVE_GetDeviceInfo(const Duvi::VariantBase& id, DeviceInfo* info, Duvi::u32);

/// As ZEVE_GetDeviceInfo, but for a device that isn't listed it returns E_FAIL unless
/// `expectedAddress` is 0, the address that `info` then holds. `info` is filled in either case.
Duvi::i32 __cdecl ZEVE_GetLocalNetworkDeviceInfo(const Duvi::VariantBase& id,
                                                 Duvi::u32 expectedAddress, DeviceInfo* info);

/// Copies up to `capacity` of the computer's IPv4 addresses, in host byte order. `total` receives
/// how many there are. Returns the number copied, which `copied` receives too.
Duvi::i32 __cdecl ZEVE_GetLocalIPAddresses(Duvi::u32* addresses, Duvi::u32 capacity,
                                           Duvi::u32* copied, Duvi::u32* total);

// Connecting.

/// Connects, starting the device's server when it isn't running, which can take seconds: the server
/// is started once, and given about 5 s to make its pipes. An unlisted identifier without a
/// location is scanned for first. `callback` may be null.
///
/// Returns 0, ZEVE_NOT_READY, ZEVE_NO_DEVICE, ZEVE_ALREADY_CONNECTED or ZEVE_CONNECT_FAILED. It
/// fails while a report of the device's previous connection is still running, so a callback can't
/// reconnect its own device, short of a ZEVE_ReleaseAll in between.
Duvi::i32 __cdecl ZEVE_ConnectDevice(const Duvi::VariantBase& id,
                                     DeviceNotificationCallback callback, void* context);

/// Lets a request in progress finish, and disconnects. No report begins afterwards.
///
/// Outside a callback it also waits for a running report, even when a release has unlisted the
/// device. So the context is free to go afterwards, and the caller must not hold a lock that the
/// callback needs. Inside a callback, of whichever device, it doesn't wait.
///
/// Returns 0, also when the device wasn't connected, or ZEVE_NO_DEVICE.
Duvi::i32 __cdecl ZEVE_DisconnectDevice(const Duvi::VariantBase& id);

/// Returns 0 from connect to disconnect, else ZEVE_NOT_CONNECTED or ZEVE_NO_DEVICE. An attached
/// device ignores `verify` and `maxAgeMs`, and counts as connected even when its server has died.
Duvi::i32 __cdecl ZEVE_IsDeviceConnected(const Duvi::VariantBase& id, bool verify,
                                         Duvi::u32 maxAgeMs);

/// Disconnects every device as ZEVE_DisconnectDevice does, and empties the list. Only a device that
/// another thread is just connecting stays listed. Such a connect counts as coming later, and so
/// does one made by a report that this call waits for. Returns 0.
///
/// A device that was disconnected from a callback keeps an idle thread until the next scan, or the
/// next release from outside a callback.
Duvi::i32 __cdecl ZEVE_ReleaseAll();

// Parameters. A set has the form [[value, id, qualifier], ...].
//
// Each of these returns ZEVE_NO_DEVICE for an unlisted device, and E_FAIL when the request can't be
// sent, as to a device that isn't connected. The server has 10 seconds to take a request and answer
// it. Once a request or a reply is lost, all later requests fail until the next connect.
//
// The three gets take whichever frame comes back next as their answer, since a reply carries
// nothing that ties it to its request. So a server that sends a frame that nobody asked for shifts
// every later answer by one, until the next connect.

/// Returns the reply's size in bytes, or ZEVE_BAD_REPLY with `value` cleared. Any other failure
/// leaves `value` as it was.
Duvi::i32 __cdecl ZEVE_GetParamValue(const Duvi::VariantBase& id, const HostParamKey& key,
                                     Duvi::IVariant& value);

/// These return the reply's size in bytes, and give its body in the output, whether that is a set
/// or not. A failure leaves this in the output:
///
/// - ZEVE_NO_MANAGER or E_INVALIDARG: what it held before.
/// - ZEVE_NO_DEVICE: the empty set.
/// - E_FAIL when nothing could be sent, as to a device that isn't connected, when no whole reply
///   frame came, or when it has no valid kind or is too short to hold a body: the empty set.
/// - E_FAIL for a reply frame of another valid kind: its body, or what the case below gives when
///   that can't be read.
/// - E_FAIL for a reply whose body can't be read, being of no known type or too deep: the empty
///   value, which isn't the empty set. A body that is a reference, which is refused too, gives its
///   bytes as a buffer.
Duvi::i32 __cdecl ZEVE_GetParamValues(const Duvi::VariantBase& id,
                                      const Duvi::VariantBase& descriptors,
                                      Duvi::VariantBase& values);
Duvi::i32 __cdecl ZEVE_GetParamRanges(const Duvi::VariantBase& id, const Duvi::VariantBase& request,
                                      Duvi::VariantBase& ranges);

/// Returns 0 once the value is sent. The device doesn't answer.
Duvi::i32 __cdecl ZEVE_SetParamValue(const Duvi::VariantBase& id, const HostParamKey& key,
                                     const Duvi::IVariant& value);

/// Sends the entries one by one, and stops at the first failure. Returns 0 when all are sent.
Duvi::i32 __cdecl ZEVE_SetParamValues(const Duvi::VariantBase& id, const Duvi::VariantBase& values);

/// These return 0 once the request is sent. The answer comes through the callback.
Duvi::i32 __cdecl ZEVE_RequestParamValues(const Duvi::VariantBase& id,
                                          const Duvi::VariantBase& descriptors);
Duvi::i32 __cdecl ZEVE_RequestParamRanges(const Duvi::VariantBase& id,
                                          const Duvi::VariantBase& request);

}  // extern "C"
