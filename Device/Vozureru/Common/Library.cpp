#include "Vozureru/Common/Library.h"

#include "Vozureru/Common/DeviceManager.h"

constinit Duvi::AtomicRCPtr<LDeviceManager> gDeviceManager;
HMODULE gModuleHandle = nullptr;

void InitializeDeviceManagerGlobal() {
    if (!gDeviceManager)
        gDeviceManager = Duvi::MakeRC<LDeviceManager>();
}

void DestroyDeviceManagerGlobal() {
    const Duvi::RCPtr<LDeviceManager> manager = gDeviceManager.Take();
}

void AbandonDeviceManagerGlobal() {
    if (const Duvi::RCPtr<LDeviceManager> manager = gDeviceManager.Take())
        manager->AddRef();
}
