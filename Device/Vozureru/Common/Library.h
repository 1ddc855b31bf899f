#pragma once

#include <windows.h>

#include "DuviFramework/ObjectBase/RCPtr.h"

class LDeviceManager;

/// The one manager, from load until the unload begins.
///
/// Users take no reference. The only calls that can overlap the unload come from callbacks, which
/// the manager's destructor waits for, and a reference would move that destructor onto their
/// thread.
extern Duvi::AtomicRCPtr<LDeviceManager> gDeviceManager;

/// Null where this code is linked into a program, which Windows takes to mean that program.
extern HMODULE gModuleHandle;

inline HMODULE GetModuleHandleOfLibrary() {
    return gModuleHandle;
}

/// Makes the manager, unless there is one.
void InitializeDeviceManagerGlobal();

/// Empties the global, so that callbacks are refused, and then ends every connection.
void DestroyDeviceManagerGlobal();

/// Empties the global and leaves the manager be. For the end of the process, when the other threads
/// have been ended wherever they were, locks held and all, and Windows is about to close the pipes.
void AbandonDeviceManagerGlobal();
