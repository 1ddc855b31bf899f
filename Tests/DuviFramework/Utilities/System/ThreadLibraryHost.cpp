#include "DuviFramework/Utilities/System/ThreadLibrary.h"

// Exits with the library loaded. The library replaces the exit code if it gets to its end.
int main() {
    using namespace ThreadLibrary;
    if (const HMODULE library = LoadLibraryW(kFileName))
        Find<PrepareForExit>(library, "PrepareForExit")();
    return 1;
}
