#pragma once

#include <string>
#include <string_view>
#include <typeinfo>

namespace Duvi {

/// A class's name as messages give it under every compiler: "class Duvi::LEvent".
std::string GetTypeName(const std::type_info& type);

/// A method's name as messages give it: "Duvi::RCPtrArray<class Duvi::LEvent,1,0>::RemoveItem".
std::string GetMethodName(const std::type_info& owner, std::string_view method);

}  // namespace Duvi
