#pragma once

#include <initializer_list>
#include <string_view>
#include <vector>

#include "DuviFramework/Utilities/Storage/ByteReader.h"
#include "Support/Hex.h"

/// Spells variants and frames byte by byte. It shares no code with the product's writers and
/// readers, so the two can't be wrong together.
namespace Support::Wire {

Bytes Join(const std::vector<Bytes>& parts);
Bytes Words(std::initializer_list<Duvi::u32> words);

Bytes Empty();
Bytes Bool(bool value);
Bytes Int32(Duvi::i32 value);
Bytes Int64(Duvi::i64 value);
Bytes Buffer(const Bytes& bytes);
Bytes Text(std::string_view utf8);
Bytes Array(const std::vector<Bytes>& elements);

/// `depth` arrays, each the only element of the one around it. The innermost holds the forms in
/// `innermost`.
Bytes NestedArrays(Duvi::u32 depth, const Bytes& innermost = {});

/// One entry of a parameter set. The set is an Array() of them.
Bytes Entry(const Bytes& value, Duvi::i32 id, const Bytes& qualifier = Empty());

Bytes Frame(Duvi::u32 kind, Duvi::i32 code, const Bytes& body);

/// The frame that answers a request for one value.
Bytes ValueReply(const Bytes& value, Duvi::i32 id = 0);

/// The frame that reports one value.
Bytes Notification(const Bytes& value, Duvi::i32 id);

/// The frame that makes a device ready.
Bytes Handshake(Duvi::i64 token, bool flag = true);

}  // namespace Support::Wire
