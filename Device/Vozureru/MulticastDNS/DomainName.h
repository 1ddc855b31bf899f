#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Vozureru/Common/Integers.h"

namespace MulticastDNS {

/// A name in uncompressed wire form: labels, each after its length byte, and a closing zero.
/// It is always well formed and within the limits. A new one is the empty name.
class DomainName {
public:
    static constexpr std::size_t kMaxSize = 256;
    static constexpr std::size_t kMaxLabelSize = 63;

    /// Reads "a.b" or "a.b.". Gives nothing for an empty label or a name beyond the limits.
    static std::optional<DomainName> FromText(std::string_view dotted);

    /// These leave the name as it was and return false when the result would be no valid name.
    [[nodiscard]] bool AppendLabel(Duvi::ByteSpan label);
    [[nodiscard]] bool Append(const DomainName& suffix);

    /// The wire form, with its closing zero.
    Duvi::ByteSpan GetBytes() const { return {mBytes.data(), mLabelsSize + 1u}; }

    /// ASCII letters match in either case; every other byte only itself.
    bool operator==(const DomainName& other) const;

private:
    u16 mLabelsSize = 0;
    std::array<u8, kMaxSize> mBytes{};
};

}  // namespace MulticastDNS
