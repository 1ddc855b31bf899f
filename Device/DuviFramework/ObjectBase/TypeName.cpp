#include "DuviFramework/ObjectBase/TypeName.h"

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace Duvi {
namespace {

constexpr std::string_view kClassPrefix = "class ";

#if defined(__GNUC__)

bool IsBuiltInType(std::string_view name) {
    constexpr std::array kKeywords{"void",     "bool", "char", "wchar_t", "short", "signed",
                                   "unsigned", "int",  "long", "float",   "double"};
    const std::string_view word = name.substr(0, name.find_first_of(" *"));
    return std::ranges::find(kKeywords, word) != kKeywords.end();
}

// A term is the text between two of a name's angle brackets and commas.
void AppendTerm(std::string& name, std::string_view term) {
    if (term.empty())
        return;
    if (term.front() == '-' || (term.front() >= '0' && term.front() <= '9')) {
        name += term.substr(0, term.find_first_of("ul"));
        return;
    }
    const bool startsAType = term.front() != '&' && (name.empty() || name.back() != '>');
    if (startsAType && !IsBuiltInType(term))
        name += kClassPrefix;
    for (const char c : term) {
        if (c == '*')
            name += ' ';
        name += c;
    }
}

std::string Respell(std::string_view rest) {
    std::string name;
    for (;;) {
        const std::size_t end = rest.find_first_of("<,>");
        AppendTerm(name, rest.substr(0, end));
        if (end == std::string_view::npos)
            return name;
        name += rest[end];
        rest.remove_prefix(end + (rest.substr(end).starts_with(", ") ? 2 : 1));
    }
}

#endif

}  // namespace

std::string GetTypeName(const std::type_info& type) {
#if defined(__GNUC__)
    const std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, nullptr), std::free);
    if (demangled)
        return Respell(demangled.get());
#endif
    return type.name();
}

std::string GetMethodName(const std::type_info& owner, std::string_view method) {
    std::string name = GetTypeName(owner);
    if (name.starts_with(kClassPrefix))
        name.erase(0, kClassPrefix.size());
    return name.append("::").append(method);
}

}  // namespace Duvi
