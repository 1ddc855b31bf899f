#include "Vozureru/MulticastDNS/DomainName.h"

#include <algorithm>

namespace MulticastDNS {

std::optional<DomainName> DomainName::FromText(std::string_view dotted) {
    DomainName name;
    while (!dotted.empty()) {
        const std::string_view label = dotted.substr(0, dotted.find('.'));
        if (!name.AppendLabel(Duvi::AsBytes(label.data(), label.size())))
            return std::nullopt;
        dotted.remove_prefix(std::min(label.size() + 1, dotted.size()));
    }
    return name;
}

bool DomainName::AppendLabel(Duvi::ByteSpan label) {
    if (label.empty() || label.size() > kMaxLabelSize ||
        label.size() + 1 > kMaxSize - GetBytes().size())
        return false;
    mBytes[mLabelsSize++] = static_cast<u8>(label.size());
    std::ranges::copy(label, mBytes.begin() + mLabelsSize);
    mLabelsSize += static_cast<u16>(label.size());
    return true;
}

bool DomainName::Append(const DomainName& suffix) {
    if (suffix.mLabelsSize > kMaxSize - GetBytes().size())
        return false;
    std::copy_n(suffix.mBytes.begin(), suffix.mLabelsSize, mBytes.begin() + mLabelsSize);
    mLabelsSize += suffix.mLabelsSize;
    return true;
}

bool DomainName::operator==(const DomainName& other) const {
    // Length bytes lie below 'A', so folding passes over them unchanged.
    const auto fold = [](u8 byte) { return byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte; };
    return std::ranges::equal(GetBytes(), other.GetBytes(), {}, fold, fold);
}

}  // namespace MulticastDNS
