// File's CRC-32 and MD5.

#include <windows.h>

#include <wincrypt.h>

#include <array>
#include <optional>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/Storage/DuviFile.h"

namespace Duvi {
namespace {

constexpr u32 kBlockSize = 4096;

constexpr u32 kCrcPolynomial = 0xEDB88320;

constexpr std::array<u32, 256> kCrcTable = [] {
    std::array<u32, 256> table{};
    for (u32 byte = 0; byte < table.size(); ++byte) {
        u32 remainder = byte;
        for (int bit = 0; bit < 8; ++bit)
            remainder = (remainder >> 1) ^ (remainder & 1 ? kCrcPolynomial : 0);
        table[byte] = remainder;
    }
    return table;
}();

struct ProviderTraits {
    using Type = HCRYPTPROV;
    static HCRYPTPROV Invalid() { return 0; }
    static void Close(HCRYPTPROV provider) { CryptReleaseContext(provider, 0); }
};

struct HashTraits {
    using Type = HCRYPTHASH;
    static HCRYPTHASH Invalid() { return 0; }
    static void Close(HCRYPTHASH hash) { CryptDestroyHash(hash); }
};

bool HashWholeFile(HCRYPTHASH hash, HANDLE file) {
    u8 block[kBlockSize];
    for (;;) {
        DWORD count;
        if (!ReadFile(file, block, kBlockSize, &count, nullptr))
            return false;
        if (count == 0)
            return true;
        if (!CryptHashData(hash, block, count, 0))
            return false;
    }
}

using Md5 = std::array<u8, 16>;

std::optional<Md5> ComputeMd5(HANDLE file) {
    UniqueResource<ProviderTraits> provider;
    if (!CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT))
        return std::nullopt;
    UniqueResource<HashTraits> hash;
    if (!CryptCreateHash(provider.Get(), CALG_MD5, 0, 0, hash.Put()))
        return std::nullopt;

    Md5 md5;
    DWORD size = sizeof(md5);
    if (!HashWholeFile(hash.Get(), file) ||
        !CryptGetHashParam(hash.Get(), HP_HASHVAL, md5.data(), &size, 0)) {
        return std::nullopt;
    }
    return md5;
}

}  // namespace

void File::UpdateCrc32(const u8* data, u32 length, u32* crc) {
    u32 value = *crc;
    for (const u8 byte : ByteSpan(data, length))
        value = (value >> 8) ^ kCrcTable[(value ^ byte) & 0xFF];
    *crc = value;
}

i32 File::GetCrc32(const WideString& path, u32* crc) {
    File file;
    if (file.Open(path, {}, kRead) != 0)
        return E_FAIL;

    u32 value = ~u32{0};
    u8 block[kBlockSize];
    while (const i32 count = file.Read(block, kBlockSize, kCurrentPosition))
        UpdateCrc32(block, count, &value);
    *crc = ~value;
    return 0;
}

i32 File::GetMd5(const WideString& path, WideString& digest) {
    const UniqueHandle file(CreateFileW(path.GetText(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    digest.Clear();
    const std::optional<Md5> md5 = file ? ComputeMd5(file.Get()) : std::nullopt;
    if (!md5)
        return E_FAIL;
    for (const u8 byte : *md5)
        digest += WideString::Format("%02x", byte);
    return 0;
}

}  // namespace Duvi
