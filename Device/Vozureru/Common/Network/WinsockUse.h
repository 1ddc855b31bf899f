#pragma once

/// Keeps Windows Sockets started while it lives. The first one starts the library and the last one
/// cleans it up, under one lock, so no thread cleans up beneath another's new socket. When the
/// start fails, so do the socket calls that follow.
class WinsockUse {
public:
    WinsockUse();
    ~WinsockUse();

    WinsockUse(const WinsockUse&) = delete;
    WinsockUse& operator=(const WinsockUse&) = delete;
};
