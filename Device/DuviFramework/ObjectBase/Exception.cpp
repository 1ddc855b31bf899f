#include "DuviFramework/ObjectBase/Exception.h"

namespace Duvi {

std::string ComposeExceptionMessage(std::string_view kind, std::string_view description,
                                    const ThrowSite& site) {
    constexpr std::string_view kSeparator = " : ";
    constexpr std::string_view kSourceRoot = "Device\\DuviFramework\\";

    std::string message(kind);
    if (!description.empty())
        message.append(kSeparator).append(description);
    message.append(kSeparator).append(site.method);
    message.append(kSeparator).append(kSourceRoot).append(site.file);
    return message.append(kSeparator).append("Line ").append(std::to_string(site.line));
}

const char* ExceptionBase::What() const noexcept {
    const auto* standard = dynamic_cast<const std::exception*>(this);
    return standard ? standard->what() : "";
}

}  // namespace Duvi
