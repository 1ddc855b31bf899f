#include "DuviFramework/Utilities/Storage/Variants/VariantContents.h"

#include <algorithm>
#include <array>
#include <memory>

#include "DuviFramework/Utilities/Storage/Variants/VariantWire.h"

namespace Duvi {
namespace {

using Detail::RawVariant;
using Ptr = LVariantContents::Ptr;

// An array of up to this many elements is unpacked along with the one that holds it.
constexpr u32 kShortArrayCount = 3;

// For an element that isn't an array.
RawVariant GetWrittenValue(const Ptr& element) {
    if (!element || element->GetValue()->GetRaw().IsReference())
        return {};
    return element->GetValue()->GetRaw();
}

}  // namespace

ConstRCPtr<LVariantEx> LVariantEx::Create(const VariantEx& value) {
    return ConstRCPtr<LVariantEx>(new LVariantEx(value));
}

ConstRCPtr<LVariantEx> LVariantEx::Create(const VariantBase& value) {
    return Create(value.GetRaw());
}

ConstRCPtr<LVariantEx> LVariantEx::Create(const RawVariant& value) {
    return ConstRCPtr<LVariantEx>(new LVariantEx(value));
}

LVariantContents::~LVariantContents() {
    Reset();
}

Ptr LVariantContents::CreateFromValue(const VariantEx& value) {
    return value.IsArray() ? nullptr : Wrap(LVariantEx::Create(value));
}

Ptr LVariantContents::CreateFromRaw(const RawVariant& value) {
    if (value.type == kVariantEmpty)
        return nullptr;
    if (value.type != kVariantArray)
        return Wrap(LVariantEx::Create(value));
    const ByteSpan elements = value.GetBytes();
    return CreatePacked(elements,
                        Detail::InspectElements(elements) == Detail::ArrayShape::kCanonical);
}

Ptr LVariantContents::CreatePacked(ByteSpan elements, bool isCanonical) {
    const RCPtr<LIBuffer> buffer = CreateBuffer(static_cast<u32>(elements.size()), 0, false);
    Detail::FormWriter writer(buffer->GetWritableBytes());
    if (isCanonical)
        writer.WriteBytes(elements);
    else
        writer.WriteCanonical(elements);
    return Wrap(buffer, writer.GetWritten());
}

Ptr LVariantContents::CreateArray(u32 count) {
    RCPtr<LVariantContents> contents = MakeRC<LVariantContents>();
    contents->mElements = MakeRC<ElementArray>(count);
    return contents;
}

Ptr LVariantContents::Clone(const Ptr& source) {
    if (!source)
        return nullptr;
    if (!source->IsArray())
        return Wrap(LVariantEx::Create(source->mValue->GetRaw()));
    Ptr clone = CreateArray(source->GetCount());
    std::ranges::transform(source->GetElements(), clone->mElements->begin(),
                           [](const Ptr& element) { return Clone(element); });
    return clone;
}

LVariantContents::AtomicPtr LVariantContents::Clone(const AtomicPtr& source) {
    return Clone(Ptr(source));
}

i32 LVariantContents::MakePrivate(AtomicPtr& contents) {
    contents = Clone(contents);
    return 0;
}

void LVariantContents::CopyFrom(const Ptr& source) {
    const Ptr clone = Clone(source);
    if (!clone)
        return;
    Reset();
    mValue = clone->mValue;
    mElements = clone->mElements;
}

u32 LVariantContents::GetCount() const {
    return mElements ? mElements->GetCount() : mPacked.count;
}

std::span<const Ptr> LVariantContents::GetElements() const {
    if (mElements)
        return {mElements->GetConstData(), mElements->GetCount()};
    if (mPacked.count == 0)
        return {};
    const Ptr* const unpacked = mUnpacked;
    return {unpacked ? unpacked : Unpack(), mPacked.count};
}

LVariantContents::ElementArray* LVariantContents::GetWritableElements() {
    return GetReferenceCount() == 1 ? mElements.Get() : nullptr;
}

bool LVariantContents::IsEqual(const LVariantContents* other) const {
    if (mValue || other->mValue)
        return mValue == other->mValue || (mValue && other->mValue && *mValue == *other->mValue);
    if (GetCount() != other->GetCount())
        return false;
    return std::ranges::equal(GetElements(), other->GetElements(), [](const Ptr& a, const Ptr& b) {
        return a == b || (a && b && a->IsEqual(b.Get()));
    });
}

bool LVariantContents::Contains(const LVariantContents* item) const {
    return std::ranges::any_of(GetElements(), [item](const Ptr& element) {
        return element && (element.Get() == item || element->Contains(item));
    });
}

bool LVariantContents::IsTooDeep(const LVariantContents* contents, u32 levelsAround) {
    // What is left to see of each array that is open, the outermost first. The walk starts below
    // the arrays around, and ends when it is back there.
    std::array<std::span<const Ptr>, kMaxVariantDepth> open;
    u32 depth = levelsAround;
    for (;;) {
        if (contents && contents->IsArray()) {
            if (depth == kMaxVariantDepth)
                return true;
            ++depth;
            if (!contents->mPacked.buffer)
                open[depth - 1] = contents->GetElements();
            else if (Detail::InspectElements(contents->mPacked.bytes, depth) ==
                     Detail::ArrayShape::kTooDeep)
                return true;
            else
                open[depth - 1] = {};
        }
        while (depth > levelsAround && open[depth - 1].empty())
            --depth;
        if (depth == levelsAround)
            return false;
        contents = open[depth - 1].front().Get();
        open[depth - 1] = open[depth - 1].subspan(1);
    }
}

bool LVariantContents::IsExclusive() const {
    if (GetReferenceCount() > 1 || (mValue && mValue->GetReferenceCount() > 1))
        return false;
    return std::ranges::all_of(
        GetElements(), [](const Ptr& element) { return !element || element->IsExclusive(); });
}

u64 LVariantContents::GetElementsSize() const {
    if (mPacked.buffer)
        return mPacked.bytes.size();
    u64 size = 0;
    for (const Ptr& element : GetElements()) {
        size += Detail::GetFormSize(element && element->IsArray()
                                        ? element->GetElementsSize()
                                        : GetWrittenValue(element).GetBytes().size());
    }
    return size;
}

void LVariantContents::WriteElements(Detail::FormWriter& writer) const {
    if (mPacked.buffer) {
        writer.WriteBytes(mPacked.bytes);
        return;
    }
    for (const Ptr& element : GetElements()) {
        if (element && element->IsArray())
            writer.WriteArray([&] { element->WriteElements(writer); });
        else
            writer.Write(GetWrittenValue(element));
    }
}

const Ptr* LVariantContents::Unpack() const {
    auto elements = std::make_unique<Ptr[]>(mPacked.count);
    Detail::ElementWalker walker(mPacked.bytes);
    for (Ptr& element : std::span(elements.get(), mPacked.count)) {
        const RawVariant value = walker.Next().value();
        element = value.type == kVariantArray ? Wrap(mPacked.buffer, value.GetBytes())
                                              : CreateFromRaw(value);
        // A set's entries thus take their pool slots in the reverse of the order in which they
        // give them back. Any other order shuffles the pool, until every slot is a cache miss.
        if (element && element->GetCount() <= kShortArrayCount)
            element->GetElements();
    }
    const Ptr* earlier = nullptr;
    return mUnpacked.compare_exchange_strong(earlier, elements.get()) ? elements.release()
                                                                      : earlier;
}

Ptr LVariantContents::Wrap(ConstRCPtr<LVariantEx> value) {
    RCPtr<LVariantContents> contents = MakeRC<LVariantContents>();
    contents->mValue = std::move(value);
    return contents;
}

Ptr LVariantContents::Wrap(const ConstRCPtr<LIBuffer>& buffer, ByteSpan elements) {
    RCPtr<LVariantContents> contents = MakeRC<LVariantContents>();
    contents->mPacked = {buffer, elements, Detail::CountElements(elements)};
    return contents;
}

void LVariantContents::Reset() {
    mValue = nullptr;
    if (mElements || mUnpacked)
        ReleaseElements();
    mElements = nullptr;
    mPacked = {};
    if (mUnpacked)
        delete[] mUnpacked.exchange(nullptr);
}

std::span<Ptr> LVariantContents::GetOwnElements() {
    if (mElements && mElements->GetReferenceCount() == 1)
        return {mElements->GetData(), mElements->GetCount()};
    // Nobody else holds the unpacked elements, and they are never read once they are left alone.
    if (Ptr* const unpacked = const_cast<Ptr*>(mUnpacked.load()))
        return {unpacked, mPacked.count};
    return {};
}

// An array whose last holder let it go would destroy its elements from inside its own destructor,
// one call deeper for each level. So the elements that only these contents hold are let go here,
// depth first, in the order in which the destructors would have let them go. That keeps the pool
// in the order that unpacking relies on.
//
// The walk asks for no memory: the dying arrays hold its state. Each open array counts the
// elements that it still has to let go, and the slot of the element that it has opened holds,
// meanwhile, the walk's reference to the array around it.
void LVariantContents::ReleaseElements() {
    LVariantContents* array = this;
    // The walk's references to `array` and to the array around it. These contents, the outermost,
    // are held by nobody.
    Ptr held;
    Ptr aroundHeld;
    array->BeginRelease();
    for (;;) {
        if (Ptr* const element = array->TakeNextElement()) {
            LVariantContents* const inner = element->GetWritable();
            if (!inner || !inner->IsArray() || inner->GetReferenceCount() != 1 ||
                inner->GetOwnElements().empty()) {
                *element = nullptr;
                continue;
            }
            Ptr innerHeld = std::move(*element);
            *element = std::move(aroundHeld);
            aroundHeld = std::move(held);
            held = std::move(innerHeld);
            array = inner;
            array->BeginRelease();
            continue;
        }
        if (array == this)
            return;

        // Its elements have gone, so the array goes too, and the walk goes on in the one around.
        LVariantContents* const around = aroundHeld ? aroundHeld.GetWritable() : this;
        held = std::move(aroundHeld);
        array = around;
        aroundHeld = std::move(array->GetTakenElement());
    }
}

void LVariantContents::BeginRelease() {
    mPacked.count = static_cast<u32>(GetOwnElements().size());
}

// An element array lets its elements go from the front, and delete[] from the back.
Ptr* LVariantContents::TakeNextElement() {
    if (mPacked.count == 0)
        return nullptr;
    --mPacked.count;
    return &GetTakenElement();
}

Ptr& LVariantContents::GetTakenElement() {
    if (mElements)
        return mElements->GetData()[mElements->GetCount() - 1 - mPacked.count];
    return const_cast<Ptr*>(mUnpacked.load())[mPacked.count];
}

}  // namespace Duvi
