#pragma once

#include <windows.h>

namespace Duvi {

/// True inside DllMain and inside the constructors and destructors of a DLL's globals. No thread of
/// the process can begin or end until the caller has returned to the loader. Never blocks.
bool HoldsLoaderLock();

/// True once ExitProcess has ended all other threads. They stopped wherever they were, so any lock
/// may be held for ever and what it guards may be half changed. Never blocks.
bool IsProcessExiting();

/// Adds a reference to the module that this copy of the framework is linked into, for FreeLibrary
/// to drop. It may wait for the loader lock, and can't halt an unload that has begun.
[[nodiscard]] HMODULE AddModuleReference();

}  // namespace Duvi
