#pragma once

#include <string>

#include "Simulator/MessagePipe.h"
#include "Simulator/Unit.h"
#include "Vozureru/Common/Frame.h"

namespace Simulator {

/// Serves one unit over its two pipes, to one connection at a time.
///
/// A request for values or ranges is a parameter set whose values are ignored. The answer leaves
/// out the parameters that the unit doesn't have. Every value that is set comes back as a
/// notification.
class Server {
public:
    /// Throws std::system_error when the device has a server already.
    explicit Server(const std::wstring& deviceKey);

    /// Returns when nobody has been connected for a few seconds.
    void Run();

private:
    using Set = Duvi::ParamValuesT<Duvi::VariantFast>;

    void ServeConnection();
    void Handle(const FrameHeader& header, const Duvi::VariantFast& body);
    void Apply(const Set& values);
    Set Answer(i32 code, const Duvi::VariantFast& body) const;
    Duvi::VariantFast GetValue(const ParamKey& key) const;
    void SendHandshake();

    // Made first, so that a client who finds the request pipe finds both.
    MessagePipe mNotificationPipe;
    MessagePipe mRequestPipe;
    Unit mUnit;
    i64 mToken;
};

}  // namespace Simulator
