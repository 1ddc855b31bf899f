#pragma once

#include <limits>

#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "Vozureru/Common/Network/NetworkMessage.h"

/// One message in one block: the header, then the payload. As a buffer it shows only the payload.
/// It never gives memory back, so reusing it costs nothing.
class LNetworkConnectionSendBuffer
    : public Duvi::LBufferT<4096, Duvi::kUnlimitedSlack, 8, NetworkMessageHeader*> {
public:
    /// A message whose payload is a copy of `data`, which may be null.
    static void Create(Duvi::RCPtr<LNetworkConnectionSendBuffer>& out,
                       const Duvi::ConstRCPtr<Duvi::LIBuffer>& data);

    /// Header and payload start as zeros.
    explicit LNetworkConnectionSendBuffer(u32 payloadSize);

    u32 GetSize() const override;
    u32 GetCapacity() const override;
    void* GetData() override;
    using IBuffer::GetData;
    u32 Allocate(u32 size) override;
    u32 SetSize(u32 size) override;

    NetworkMessageHeader& GetHeader() { return *GetTypedData(); }
    const NetworkMessageHeader& GetHeader() const { return *GetTypedData(); }

    /// Adds to the payload, and leaves the header as it is. The capacity grows by half the payload
    /// at a time, but no further than `sizeLimit` when that holds the bytes.
    void Append(Duvi::ByteSpan bytes, u32 sizeLimit = std::numeric_limits<u32>::max());
};
