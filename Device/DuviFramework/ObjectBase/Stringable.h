#pragma once

namespace Duvi {

template <class T, class U>
class StringT;

/// UTF-16 text.
using WideString = StringT<wchar_t, char>;
/// UTF-8 text, by convention.
using NarrowString = StringT<char, wchar_t>;

/// Something that can describe itself in words.
class IStringable {
public:
    virtual WideString ToString() const = 0;

protected:
    ~IStringable() = default;
};

class IUndoable : public IStringable {
public:
    virtual void Undo() = 0;

protected:
    ~IUndoable() = default;
};

}  // namespace Duvi
