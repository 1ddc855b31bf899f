#pragma once

#include <atomic>
#include <cstddef>
#include <span>

#include "DuviFramework/ObjectBase/TaggableObject.h"
#include "DuviFramework/Utilities/Storage/ConstRCPtrArray.h"
#include "DuviFramework/Utilities/Storage/VariantEx.h"

namespace Duvi {

namespace Detail {
class FormWriter;
}

/// A VariantEx that counted pointers can hold. Its storage comes from a pool.
class LVariantEx : public VariantEx, public virtual LTaggableObject {
public:
    /// Shares the value's buffer.
    [[nodiscard]] static ConstRCPtr<LVariantEx> Create(const VariantEx& value);

    /// These copy the value's bytes.
    [[nodiscard]] static ConstRCPtr<LVariantEx> Create(const VariantBase& value);
    [[nodiscard]] static ConstRCPtr<LVariantEx> Create(const Detail::RawVariant& value);

    WideString ToString() const override { return VariantEx::ToString(); }

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

private:
    explicit LVariantEx(const VariantEx& value) : VariantEx(value) {}
    explicit LVariantEx(const Detail::RawVariant& value) { Store(value); }
};

/// What a VariantFast points at: one value that isn't an array, or an array of further contents. A
/// null pointer is the empty value. Contents don't change once they have a second holder, so any
/// thread may read them. Their storage comes from a pool.
///
/// An array that arrives in wire form stays packed in those bytes, and gets objects for its
/// elements only when one is first asked for. A set that is merely passed on never pays for them.
class LVariantContents : public LRefCountedObject {
public:
    using Ptr = ConstRCPtr<LVariantContents>;
    using AtomicPtr = ConstRCPtr<LVariantContents, std::atomic<LVariantContents*>>;
    using ElementArray = LConstRCPtrArray<LVariantContents, 1, 0>;

    /// An array without elements.
    LVariantContents() = default;
    ~LVariantContents() override;

    /// Null for an array. The empty value gives contents that hold it.
    [[nodiscard]] static Ptr CreateFromValue(const VariantEx& value);

    /// A copy of any value, and null for the empty one.
    [[nodiscard]] static Ptr CreateFromRaw(const Detail::RawVariant& value);

    /// A copy of an array's elements in wire form. Unless they are known to be canonical, they are
    /// made so: a malformed one becomes empty.
    [[nodiscard]] static Ptr CreatePacked(ByteSpan elements, bool isCanonical);

    /// An array of `count` null elements.
    [[nodiscard]] static Ptr CreateArray(u32 count);

    /// A copy that shares nothing with `source`, at any depth.
    [[nodiscard]] static Ptr Clone(const Ptr& source);
    [[nodiscard]] static AtomicPtr Clone(const AtomicPtr& source);

    /// Replaces the contents by their clone. Returns 0.
    static i32 MakePrivate(AtomicPtr& contents);

    /// Becomes a clone of `source`, unless that is null. For contents that nobody else holds.
    void CopyFrom(const Ptr& source);

    bool IsArray() const { return !mValue; }

    /// Null for an array.
    const ConstRCPtr<LVariantEx>& GetValue() const { return mValue; }

    u32 GetCount() const;
    std::span<const Ptr> GetElements() const;

    /// The elements, for the only holder to change. Null where they can't be changed in place.
    ElementArray* GetWritableElements();

    bool IsEqual(const LVariantContents* other) const;

    /// Whether that very object is an element, at any depth.
    bool Contains(const LVariantContents* item) const;

    /// Whether arrays would lie more than kMaxVariantDepth deep, the outermost counted, in contents
    /// that lie inside `levelsAround` further arrays, which may be at most kMaxVariantDepth. The
    /// walk takes the same stack at any depth, and unpacks nothing.
    static bool IsTooDeep(const LVariantContents* contents, u32 levelsAround = 0);

    /// Whether nothing here, at any depth, has a second holder.
    bool IsExclusive() const;

    /// An array's elements in wire form. References have none, and are written as empty.
    u64 GetElementsSize() const;
    void WriteElements(Detail::FormWriter& writer) const;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

protected:
    /// Virtual so that the elements are made by the module that made the array. Another one may be
    /// reading it, and may be unloaded first.
    virtual const Ptr* Unpack() const;

private:
    /// Canonical elements in wire form, which may be a part of an outer array's buffer.
    struct Packed {
        ConstRCPtr<LIBuffer> buffer;
        ByteSpan bytes;
        /// Of the elements, and while an array of either form dies, of those still to go.
        u32 count = 0;
    };

    static Ptr Wrap(ConstRCPtr<LVariantEx> value);
    static Ptr Wrap(const ConstRCPtr<LIBuffer>& buffer, ByteSpan elements);

    void Reset();

    /// The elements that exist as objects and that these contents alone hold. Only for contents
    /// that nobody else holds.
    std::span<Ptr> GetOwnElements();

    /// Releases the own elements, and theirs, with the same stack at any depth and no memory of its
    /// own. Only for contents that nobody else holds.
    void ReleaseElements();

    // The steps of ReleaseElements through one array's own elements, in the order of their
    // destructors. The array counts those still to go in mPacked.count, which a dying array no
    // longer needs: an unpacked one lets its elements go from the back, so its count still says
    // how many are left, and a built one has no other use for it.
    void BeginRelease();
    /// Null once every element has been taken.
    Ptr* TakeNextElement();
    Ptr& GetTakenElement();

    // At most one of these three is set.
    ConstRCPtr<LVariantEx> mValue;
    RCPtr<ElementArray> mElements;
    Packed mPacked;

    /// Owns the packed elements' objects. They never change, so a bare block serves, at a fraction
    /// of an ElementArray's size. Readers that unpack at once race to set it, and it then stays.
    mutable std::atomic<const Ptr*> mUnpacked = nullptr;
};

}  // namespace Duvi
