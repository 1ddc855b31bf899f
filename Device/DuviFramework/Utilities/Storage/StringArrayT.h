#pragma once

#include <string.h>

#include <cwchar>

#include "DuviFramework/Utilities/Storage/Array.h"
#include "DuviFramework/Utilities/Storage/StringT.h"

namespace Duvi {

template <class T, class U>
class StringArrayT : public Array<StringT<T, U>> {
public:
    /// The index of the first item from `start` on that equals `text`, or -1.
    i32 Find(const StringT<T, U>& text, bool caseSensitive, u32 start) const {
        for (u32 i = start; i < this->GetCount(); ++i) {
            const StringT<T, U>& item = this->ConstAt(i);
            if (caseSensitive ? item == text : _wcsicmp(item.GetText(), text.GetText()) == 0)
                return static_cast<i32>(i);
        }
        return -1;
    }
};

using WideStringArray = StringArrayT<wchar_t, char>;

}  // namespace Duvi
