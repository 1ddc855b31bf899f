#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

/// Where an exception says that it comes from. Each site gives its own fixed `line`, which belongs
/// to a message that hosts may match on; it is not the site's line in the source file.
struct ThrowSite {
    std::string_view method;
    /// Below Device\DuviFramework, with backslashes and without an extension.
    std::string_view file;
    u32 line;
};

/// Joins kind, description (where there is one), method, file and line with " : ".
std::string ComposeExceptionMessage(std::string_view kind, std::string_view description,
                                    const ThrowSite& site);

/// Catches every framework exception, whichever standard class it extends.
struct ExceptionBase {
    virtual ~ExceptionBase() = default;

    /// The same text as the standard base's what().
    virtual const char* What() const noexcept;
};

/// A framework exception over std::logic_error, out_of_range, runtime_error or domain_error.
template <class E>
class Exception : public E, public ExceptionBase {
public:
    explicit Exception(const char* message) : E(message) {}
    explicit Exception(const std::string& message) : E(message) {}

    /// These two throw a message that is already whole.
    [[noreturn]] static void Throw(const char* message) { throw Exception(message); }
    [[noreturn]] static void Throw(const std::string& message) { throw Exception(message); }

    [[noreturn]] static void Throw(const ThrowSite& site, std::string_view description = {}) {
        Throw(ComposeExceptionMessage(GetKind(), description, site));
    }

private:
    static constexpr std::string_view GetKind() {
        if constexpr (std::is_same_v<E, std::logic_error>) {
            return "Logic Error";
        } else if constexpr (std::is_same_v<E, std::out_of_range>) {
            return "Out of Range";
        } else if constexpr (std::is_same_v<E, std::runtime_error>) {
            return "Runtime Error";
        } else {
            static_assert(std::is_same_v<E, std::domain_error>);
            return "Domain Error";
        }
    }
};

}  // namespace Duvi
