/*
 * Tests registry keys and values against a private registry, which each test fills through
 * mRegistry and then reads or changes through LRegistryKey. What was stored is checked with plain
 * Windows calls where the exact type and bytes matter. The cases cover listing, opening, deleting,
 * change notification, conversion of values and copying of whole trees. Failures that depend on
 * timing are provoked by repeating an operation while another thread keeps changing the same key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "DuviFramework/Utilities/System/RegistryKey.h"
#include "DuviFramework/Utilities/System/RegistryValue.h"
#include "Support/Hex.h"
#include "Support/PrivateRegistry.h"
#include "Support/ProcessProbes.h"
#include "Support/Threads.h"

namespace Duvi {
namespace {

using Support::Bytes;
using Support::Hex;
using testing::ElementsAre;

using Stored = std::pair<DWORD, Bytes>;

// Calls `attempt` until it reports that it lost a race against `interference`.
void RaceUntilLost(const std::function<void()>& interference,
                   const std::function<bool()>& attempt) {
    // Leaving the function requests a stop and joins the thread, so the references that
    // `interference` captured stay valid for as long as it runs.
    const std::jthread other([&](std::stop_token stop) {
        while (!stop.stop_requested())
            interference();
    });
    EXPECT_TRUE(Support::WaitUntil(attempt));
}

class RegistryKey : public testing::Test {
protected:
    // Each call makes a new object, so a handle kept open by one of them does not affect the next.
    static RCPtr<LRegistryKey> Key(const WideString& path) {
        return MakeRC<LRegistryKey>(LRegistryKey::kLocalMachine, path, false);
    }

    // Reads without the classes under test, so that a mistake made in both writing and reading
    // cannot cancel itself out. Values of more than 256 bytes fail the query.
    static Stored ReadStored(const wchar_t* path, const wchar_t* name) {
        UniqueRegistryKey key;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
        DWORD type = REG_NONE, size = 256;
        Bytes bytes(size);
        EXPECT_EQ(RegQueryValueExW(key.Get(), name, nullptr, &type, bytes.data(), &size),
                  ERROR_SUCCESS);
        bytes.resize(size);
        return {type, bytes};
    }

    static std::vector<WideString> ItemsOf(const WideStringArray& names) {
        return {names.begin(), names.end()};
    }

    Support::PrivateRegistry mRegistry;
};

TEST_F(RegistryKey, ListsAndOpensSubKeysByTheirExactName) {
    mRegistry.SetNumber(L"A\\Instances", L"Count", 1);
    mRegistry.CreateKey(L"A\\\u97F3");
    const RCPtr<LRegistryKey> key = Key(L"")->OpenSubKey(L"A");
    ASSERT_TRUE(key);

    WideStringArray names;
    EXPECT_EQ(key->GetSubKeyNames(names), 0);
    EXPECT_THAT(ItemsOf(names), ElementsAre(L"Instances", L"\u97F3"));
    // Windows itself ignores case in key names, so the exact match is a rule of OpenSubKey.
    EXPECT_FALSE(key->OpenSubKey(L"instances"));
    // The array still holds the two key names from before, and `keys` below starts with five
    // entries. Both must be replaced, not added to.
    EXPECT_EQ(key->OpenSubKey(L"Instances")->GetValueNames(names), 0);
    EXPECT_THAT(ItemsOf(names), ElementsAre(L"Count"));

    ConstRCPtrArray<LRegistryKey, 1, 0> keys(5);
    EXPECT_EQ(key->GetSubKeys(keys), 0);
    ASSERT_EQ(keys.GetCount(), 2u);
    EXPECT_EQ(keys.At(1)->GetName(), L"\u97F3");
    EXPECT_EQ(key->GetName(), L"A");
}

// A name of 254 characters is still listed, and one of 255 makes the call fail, although the
// shorter name is there as well.
TEST_F(RegistryKey, ListingEndsAtANameThatIsTooLong) {
    WideStringArray names;
    mRegistry.CreateKey(L"A\\" + std::wstring(254, L'a'));
    EXPECT_EQ(Key(L"A")->GetSubKeyNames(names), 0);
    mRegistry.CreateKey(L"A\\" + std::wstring(255, L'b'));
    EXPECT_EQ(Key(L"A")->GetSubKeyNames(names), E_FAIL);
}

TEST_F(RegistryKey, QueriesOfAKeyThatIsNotThereLeaveTheirOutputs) {
    const RCPtr<LRegistryKey> deleted = Key(L"Deleted");
    // Open(false) creates the key and keeps its handle, so the deletion below leaves an object
    // whose handle refers to a deleted key. The loop compares it with a key that never existed and
    // with a root number that is not accepted.
    ASSERT_EQ(deleted->Open(false), 0);
    mRegistry.DeleteKey(L"Deleted");

    for (const auto& key : {Key(L"Missing"), deleted, MakeRC<LRegistryKey>(4, L"", false)}) {
        SCOPED_TRACE(key->GetName().GetText());
        WideStringArray names;
        names.AppendItem(L"kept");
        ConstRCPtrArray<LRegistryKey, 1, 0> keys(1);
        EXPECT_EQ(key->GetSubKeyNames(names), E_FAIL);
        EXPECT_EQ(key->GetValueNames(names), E_FAIL);
        EXPECT_EQ(key->GetSubKeys(keys), E_FAIL);
        EXPECT_FALSE(key->OpenSubKey(L"kept"));
        EXPECT_THAT(ItemsOf(names), ElementsAre(L"kept"));
        EXPECT_EQ(keys.GetCount(), 1u);
    }
    // Asking about a missing key must not create it.
    EXPECT_FALSE(mRegistry.HasKey(L"Missing"));
}

TEST_F(RegistryKey, OnlyOpenKeepsAHandle) {
    mRegistry.SetNumber(L"A", L"Value", 1);
    RCPtr<LRegistryKey> key = Key(L"A");
    WideStringArray names;
    EXPECT_EQ(key->GetValueNames(names), 0);
    // Close returns 1 when there was nothing to close, which shows that the query before it kept
    // no handle.
    EXPECT_EQ(key->Close(), 1);
    // Counted after a first query, so that handles the process may open once on first use are
    // already included.
    const int handles = Support::CountOpenHandles();

    EXPECT_EQ(key->Open(true), 0);
    // While the key is open for reading only, writes go through that handle and fail. Open(false)
    // does not replace it but returns 1, since the key is already open. After Close the same
    // deletion succeeds without a call to Open.
    EXPECT_EQ(key->DeleteValue(L"Value"), E_FAIL);
    EXPECT_EQ(key->Open(false), 1);
    EXPECT_EQ(key->Close(), 0);
    EXPECT_EQ(key->DeleteValue(L"Value"), 0);
    EXPECT_EQ(key->Open(true), 0);
    // Dropping the last reference has to close the handle that Open kept.
    key = nullptr;
    EXPECT_EQ(Support::CountOpenHandles(), handles);
}

TEST_F(RegistryKey, WritingCreatesTheKeyEvenWhenItFails) {
    EXPECT_EQ(Key(L"A")->Open(true), E_FAIL);
    // Nothing is deleted and the call fails, but A exists afterwards. GetWritableSubKeys and
    // MakeSubKey create their own key in the same way.
    EXPECT_EQ(Key(L"A")->DeleteValue(L"Missing"), E_FAIL);
    ConstRCPtrArray<LRegistryKey, 1, 0> keys(1);
    EXPECT_EQ(Key(L"B")->GetWritableSubKeys(keys), 0);
    EXPECT_EQ(keys.GetCount(), 0u);
    const RCPtr<LRegistryKey> child = Key(L"C")->MakeSubKey(L"Child");
    EXPECT_TRUE(mRegistry.HasKey(L"A") && mRegistry.HasKey(L"B") && mRegistry.HasKey(L"C"));

    // MakeSubKey only makes the object. The child appears in the registry when it is first opened
    // for writing.
    EXPECT_FALSE(mRegistry.HasKey(L"C\\Child"));
    EXPECT_EQ(child->Open(false), 0);
    EXPECT_TRUE(mRegistry.HasKey(L"C\\Child"));
    EXPECT_FALSE(LRegistryKey(4, L"A", false).MakeSubKey(L"Child"));
}

TEST_F(RegistryKey, DeletesOneWholeBranch) {
    mRegistry.SetNumber(L"A\\Branch\\1\\Deep", L"Value", 1);
    mRegistry.CreateKey(L"A\\Branch\\2");
    mRegistry.CreateKey(L"A\\Other");
    EXPECT_EQ(Key(L"A")->DeleteSubKey(L"Branch"), 0);
    EXPECT_FALSE(mRegistry.HasKey(L"A\\Branch"));

    // Branch is already gone by now, and the other two names must not be taken for A itself, which
    // would remove A\Other as well.
    for (const wchar_t* name : {L"Branch", L"", L"\\"})
        EXPECT_EQ(Key(L"A")->DeleteSubKey(name), E_FAIL) << name;
    EXPECT_TRUE(mRegistry.HasKey(L"A\\Other"));
}

TEST_F(RegistryKey, ChangeSetsTheLight) {
    mRegistry.CreateKey(L"A\\Below");
    const RCPtr<LRegistryKey> key = Key(L"A");
    const RCPtr<LTrafficLight> light = MakeRC<LTrafficLight>();
    // The notification needs the handle that Open keeps, so it fails on a key that has not been
    // opened.
    EXPECT_EQ(key->NotifyChange(light, true), E_FAIL);
    ASSERT_EQ(key->Open(true), 0);
    EXPECT_EQ(key->NotifyChange(nullptr, true), E_INVALIDARG);

    EXPECT_EQ(key->NotifyChange(light, true), 0);
    // Registering must not set the light by itself. The change is then made one level below the
    // watched key.
    EXPECT_FALSE(light->TryWait());
    mRegistry.SetNumber(L"A\\Below", L"Value", 1);
    EXPECT_EQ(light->Wait(Support::kWaitLimitMs), WAIT_OBJECT_0);
}

TEST_F(RegistryKey, ReadsWhatOthersStored) {
    // Text ends at its first terminator or at the end of the data. A number shorter than four
    // bytes is filled up with zeros: 00 01 is little-endian 0x0100, which is 256, while five bytes
    // are refused. For types without a conversion the call returns 0 and leaves the output alone,
    // so a result of 0 does not prove that a value was written.
    const struct {
        const char* why;
        Stored stored;
        i32 result;
        u32 type;
        const wchar_t* text;
    } rows[] = {
        {"text", {REG_SZ, Hex("6100 f397 0000")}, 0, kVariantString, L"a\u97F3"},
        {"no terminator", {REG_SZ, Hex("6100 6200")}, 0, kVariantString, L"ab"},
        {"early terminator", {REG_SZ, Hex("6100 0000 6200")}, 0, kVariantString, L"a"},
        {"no text", {REG_SZ, {}}, 0, kVariantString, L""},
        {"number", {REG_DWORD, Hex("feffffff")}, 0, kVariantUInt32, L"4294967294 (0xFFFFFFFE)"},
        {"short number", {REG_DWORD, Hex("0001")}, 0, kVariantUInt32, L"256 (0x00000100)"},
        {"long number", {REG_DWORD, Hex("01000000 01")}, E_FAIL, kVariantString, L"untouched"},
        {"64 bits", {REG_QWORD, Hex("01000000 00000000")}, 0, kVariantString, L"untouched"},
        {"foreign", {REG_BINARY, Bytes(20, 0xAB)}, 0, kVariantString, L"untouched"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        mRegistry.SetBytes(L"A", L"", row.stored.first, row.stored.second);
        VariantEx value;
        value.SetString("untouched");
        EXPECT_EQ(Key(L"A")->GetValue(L"", value), row.result);
        // The two failing reads reuse the variable, so the checks below also show that they left
        // the first result in place.
        EXPECT_EQ(Key(L"A")->GetValue(L"Missing", value), E_FAIL);
        EXPECT_EQ(Key(L"Missing")->GetValue(L"", value), E_FAIL);
        EXPECT_EQ(value.GetType(), row.type);
        EXPECT_STREQ(value.GetWideString().GetText(), row.text);
    }
}

TEST_F(RegistryKey, StoresEachTypeSoThatItReadsBack) {
    const RCPtr<LRegistryValue> written = MakeRC<LRegistryValue>(), read = MakeRC<LRegistryValue>();
    written->name = read->name = L"Value";
    // `read` is reused from call to call, so each value must also replace the type that the one
    // before it left there.
    const auto store = [&](i32 expectedResult) {
        EXPECT_EQ(Key(L"A")->SetValue(written), expectedResult);
        EXPECT_EQ(Key(L"A")->GetValue(read), 0);
        EXPECT_TRUE(read->value == written->value);
        return ReadStored(L"A", L"Value");
    };

    // These are the UTF-8 bytes of U+97F3, which is stored as the UTF-16 bytes f3 97.
    written->value.SetString("a\xE9\x9F\xB3");
    EXPECT_EQ(store(0), Stored(REG_SZ, Hex("6100 f397 0000")));
    written->value.SetUInt32(5);
    EXPECT_EQ(store(0), Stored(REG_DWORD, Hex("05000000")));
    // Types other than text and unsigned numbers are stored as binary data. SetValue then returns
    // a positive number instead of 0, which is still a success, as the value reads back equal.
    written->value.SetInt32(5);
    EXPECT_EQ(store(16).first, DWORD{REG_BINARY});
    written->value.Clear();
    EXPECT_EQ(store(12).first, DWORD{REG_BINARY});
    EXPECT_EQ(LRegistryKey(4, L"A", false).SetValue(written), E_FAIL);
}

// Reading takes one call for the size and one for the data. A value that grows between them must
// give E_FAIL and an empty result, never a truncated text. Each attempt that wins the race must
// see one of the two complete texts.
TEST_F(RegistryKey, ValueThatGrowsBetweenTheTwoReadsIsAFailure) {
    mRegistry.SetString(L"A", L"", L"short");
    RaceUntilLost(
        [&] {
            mRegistry.SetString(L"A", L"", L"much longer");
            mRegistry.SetString(L"A", L"", L"short");
        },
        [] {
            VariantEx value;
            const i32 result = Key(L"A")->GetValue(L"", value);
            if (result == 0)
                EXPECT_THAT(value.GetWideString(), testing::AnyOf(L"short", L"much longer"));
            else
                EXPECT_TRUE(value.IsEmpty());
            return result == E_FAIL;
        });
}

TEST_F(RegistryKey, CopyKeepsEveryTypeAndByte) {
    const std::pair<const wchar_t*, Stored> rows[] = {
        {L"", {REG_SZ, Hex("00d8 4100 0000")}},
        {L"Dword", {REG_DWORD, Hex("01020304")}},
        {L"Qword", {REG_QWORD, Hex("0102030405060708")}},
        {L"Expand", {REG_EXPAND_SZ, Hex("2500 4100 2500 0000")}},
        {L"Multi", {REG_MULTI_SZ, Hex("4100 0000 4200 0000 0000")}},
        {L"Foreign", {REG_BINARY, Hex("fffe fd")}},
        {L"Nothing", {REG_NONE, {}}},
    };
    for (const auto& [name, stored] : rows)
        mRegistry.SetBytes(L"A\\Below", name, stored.first, stored.second);
    mRegistry.CreateKey(L"A\\Below\\Empty");

    // The destination's name only starts like the source's.
    EXPECT_EQ(Key(L"A")->CopyTo(LRegistryKey::kLocalMachine, L"AB", false), 0);
    for (const auto& [name, stored] : rows)
        EXPECT_EQ(ReadStored(L"AB\\Below", name), stored) << name;
    EXPECT_TRUE(mRegistry.HasKey(L"AB\\Below\\Empty"));
}

TEST_F(RegistryKey, CopyAddsNoTerminatorToATextWithoutOne) {
    // Many sizes, since it would depend on what follows the text on the heap.
    const Bytes letters(256, 'A');
    // Gives 127 values of 2 to 254 bytes, each named after its size, all within the 256 bytes that
    // ReadStored can take.
    for (size_t size = 2; size < letters.size(); size += 2) {
        const std::wstring name = std::to_wstring(size);
        mRegistry.SetBytes(L"A", name.c_str(), REG_SZ, std::span(letters).first(size));
    }
    EXPECT_EQ(Key(L"A")->CopyTo(Key(L"B")), 0);
    for (size_t size = 2; size < letters.size(); size += 2)
        ASSERT_EQ(ReadStored(L"B", std::to_wstring(size).c_str()),
                  Stored(REG_SZ, Bytes(size, 'A')));
}

TEST_F(RegistryKey, CopyIntoItselfIsRefusedUnderAnyName) {
    mRegistry.CreateKey(L"A\\Old");
    // Names the private tree by its real path under the current user, so the destination is inside
    // A although root and path both look different.
    const WideString alias = WideString(mRegistry.GetRealPath().c_str()) + L"\\A\\New";
    // Covers the key itself, an existing child, a missing descendant spelled in another case, a
    // null pointer and the alias.
    for (const auto& destination :
         {Key(L"A"), Key(L"A\\Old"), Key(L"a\\New\\Deeper"), RCPtr<LRegistryKey>(),
          MakeRC<LRegistryKey>(LRegistryKey::kCurrentUser, alias, false)}) {
        EXPECT_EQ(LRegistryKey::CopyTree(Key(L"A"), destination), E_FAIL);
    }
    EXPECT_EQ(LRegistryKey::CopyTree(Key(L""), Key(L"A\\New")), E_FAIL);
    // The refusal has to come before the first key is created, so none of the destinations may
    // have appeared.
    EXPECT_FALSE(mRegistry.HasKey(L"A\\New") || mRegistry.HasKey(L"A\\Old\\Old"));
}

TEST_F(RegistryKey, CopyReportsASubKeyThatVanishesAndCarriesOn) {
    mRegistry.SetNumber(L"A", L"Value", 1);
    EXPECT_EQ(LRegistryKey::CopyTree(nullptr, Key(L"B")), E_FAIL);
    EXPECT_EQ(Key(L"Missing")->CopyTo(Key(L"B")), E_FAIL);

    RaceUntilLost(
        [&] {
            mRegistry.CreateKey(L"A\\Fleeting");
            mRegistry.DeleteKey(L"A\\Fleeting");
        },
        [] {
            // Clears what earlier attempts copied, so that the value found at the end must come
            // from the very copy that failed.
            Key(L"B")->DeleteValue(L"Value");
            return Key(L"A")->CopyTo(Key(L"B")) == E_FAIL;
        });
    EXPECT_EQ(ReadStored(L"B", L"Value"), Stored(REG_DWORD, Hex("01000000")));
}

// Each thread's source is the other's destination, and both use the same two objects. A copy that
// locked its source and then its destination could leave each thread waiting for the other.
TEST_F(RegistryKey, CopiesInOppositeDirectionsDoNotDeadlock) {
    mRegistry.SetNumber(L"A", L"Value", 1);
    mRegistry.SetNumber(L"B", L"Value", 1);
    const RCPtr<LRegistryKey> keys[] = {Key(L"A"), Key(L"B")};
    Support::RunOnThreads(2, [&](int index) {
        for (int round = 0; round < 100; ++round)
            EXPECT_EQ(keys[index]->CopyTo(keys[1 - index]), 0);
    });
}

}  // namespace
}  // namespace Duvi
