#pragma once

#include "DuviFramework/ObjectBase/Stringable.h"
#include "Vozureru/Common/Integers.h"

/// The result of a network operation. It converts to the i32 in which results travel elsewhere.
enum NetworkError : i32 {
    NETWORK_NO_ERROR = 0,
    NETWORK_CONNECTION_FAILED = -100,
    NETWORK_ALREADY_CONNECTED = -101,
    NETWORK_BIND_FAILED = -102,
    NETWORK_ALREADY_BINDED = -103,
    NETWORK_SOCKET_NOT_SET_CORRECTLY = -104,
    NETWORK_SEND_FAILED = -105,
    NETWORK_RECEIVE_FAILED = -106,
    NETWORK_ALREADY_LISTENING = -107,
    NETWORK_LISTEN_FAILED = -108,
    NETWORK_ACCEPT_FAILED = -109,
    NETWORK_CONNECTION_CLOSED = -110,
    NETWORK_OBJECT_OUT_OF_MEMORY = -111,
    NETWORK_RECEIVE_TIMEOUT = -112,
};

/// The value's name, or "Undefined Error" for one that has none.
[[nodiscard]] Duvi::WideString NetworkErrorToString(NetworkError error);
