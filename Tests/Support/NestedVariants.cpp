#include "Support/NestedVariants.h"

#include "Support/Wire.h"

namespace Support {
namespace {

using Duvi::u32;

constexpr std::size_t kHeadSize = 12;

class WrittenArray : public Duvi::VariantBase {
public:
    explicit WrittenArray(Duvi::ByteSpan elements) {
        Store(Duvi::Detail::RawVariant::FromBlock(Duvi::kVariantArray, elements));
    }
};

}  // namespace

Duvi::VariantBase NestedBase(u32 depth, const Bytes& innermost) {
    if (depth == 0)
        return {};
    const Bytes form = Wire::NestedArrays(depth, innermost);
    return WrittenArray(Duvi::ByteSpan(form).subspan(kHeadSize));
}

Duvi::VariantFast NestedFast(u32 depth) {
    Duvi::VariantFast value;
    if (depth == 0)
        return value;
    value.SetNewArray(0);
    for (u32 level = 1; level < depth; ++level) {
        Duvi::VariantFast outer;
        outer.AppendItem(value);
        value = outer;
    }
    return value;
}

}  // namespace Support
