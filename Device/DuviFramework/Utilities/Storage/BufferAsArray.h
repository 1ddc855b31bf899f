#pragma once

#include "DuviFramework/Utilities/Storage/BufferSlots.h"
#include "DuviFramework/Utilities/Storage/CountedBuffer.h"
#include "DuviFramework/Utilities/Storage/IArray.h"

namespace Duvi {

/// Shows a counted buffer as an array. Changes reach the buffer's other holders. Only a buffer that
/// the view had to create is zero-filled; items added to an existing one are undefined.
template <class T>
class BufferAsArray : public IArray<T> {
public:
    BufferAsArray() = default;
    explicit BufferAsArray(const ConstRCPtr<LIBuffer>& buffer) : mBuffer(buffer) {}
    virtual ~BufferAsArray() = default;

    u32 GetCount() const override { return mBuffer ? Detail::CountSlots<T>(*mBuffer) : 0; }
    T* GetData() override { return mBuffer ? static_cast<T*>(mBuffer->GetData()) : nullptr; }
    i32 SetCount(u32 count) override { return static_cast<i32>(ResizeBuffer(count)); }

    i32 InsertItems(u32 index, u32 n) override {
        if (mBuffer)
            return Detail::OpenSlots<T>(*mBuffer, index, n);
        if (index > 0)
            return E_INVALIDARG;
        return n == 0 ? 0 : SetCount(n);
    }

    i32 RemoveItems(u32 index, u32 n) override {
        if (mBuffer)
            return Detail::CloseSlots<T>(*mBuffer, index, n);
        return n == 0 ? 0 : E_INVALIDARG;
    }

    virtual u32 ResizeBuffer(u32 count) {
        if (!mBuffer)
            EnsureBufferSize(mBuffer, CheckedSize(u64{CheckedCount(count)} * sizeof(T)));
        return static_cast<u32>(Detail::ResizeSlots<T>(*mBuffer, count));
    }

private:
    RCPtr<LIBuffer> mBuffer;
};

}  // namespace Duvi
