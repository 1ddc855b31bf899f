#include "Vozureru/Common/Network/NetworkConnectionSendBuffer.h"

#include <algorithm>

namespace {

constexpr u32 kHeaderSize = NetworkMessageHeader::kSize;

u32 WithHeader(u32 payloadSize) {
    return Duvi::CheckedSize(u64{payloadSize} + kHeaderSize);
}

}  // namespace

void LNetworkConnectionSendBuffer::Create(Duvi::RCPtr<LNetworkConnectionSendBuffer>& out,
                                          const Duvi::ConstRCPtr<Duvi::LIBuffer>& data) {
    auto message = Duvi::MakeRC<LNetworkConnectionSendBuffer>(0);
    if (data)
        message->Append(data->GetBytes());
    out = std::move(message);
}

LNetworkConnectionSendBuffer::LNetworkConnectionSendBuffer(u32 payloadSize)
    : LBufferT(WithHeader(payloadSize), 0, true) {}

u32 LNetworkConnectionSendBuffer::GetSize() const {
    return BufferT::GetSize() - kHeaderSize;
}

u32 LNetworkConnectionSendBuffer::GetCapacity() const {
    return BufferT::GetCapacity() - kHeaderSize;
}

void* LNetworkConnectionSendBuffer::GetData() {
    return GetTypedData() + 1;
}

u32 LNetworkConnectionSendBuffer::Allocate(u32 size) {
    return SetSize(size);
}

u32 LNetworkConnectionSendBuffer::SetSize(u32 size) {
    return BufferT::SetSize(WithHeader(size)) - kHeaderSize;
}

void LNetworkConnectionSendBuffer::Append(Duvi::ByteSpan bytes, u32 sizeLimit) {
    const u32 offset = GetSize();
    const u32 size = Duvi::CheckedSize(u64{offset} + bytes.size());
    // Growing by single steps would copy a large message once for each of its fragments.
    if (size > GetCapacity())
        SetSize(std::max(size, std::min(sizeLimit, Duvi::CheckedSize(u64{size} + offset / 2))));
    SetSize(size);
    std::ranges::copy(bytes, static_cast<u8*>(GetData()) + offset);
}
