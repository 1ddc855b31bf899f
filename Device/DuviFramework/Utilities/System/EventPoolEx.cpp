#include "DuviFramework/Utilities/System/EventPoolEx.h"

#include <algorithm>

#include "DuviFramework/Utilities/System/Loader.h"

namespace Duvi {

LEventPoolEx::LEventPoolEx(Callback callback, void* context)
    : mCallback(callback), mContext(context) {
    AppendEvent(mControl);
    StartThread(Thread::kPriorityNormal);
}

LEventPoolEx::~LEventPoolEx() {
    StopThread();
}

RCPtr<LEvent> LEventPoolEx::AddEvent() {
    if (!mHasBegun && HoldsLoaderLock())
        return nullptr;
    const u32 index = mEvents.GetCount();
    if (index >= MAXIMUM_WAIT_OBJECTS || !RequestChange(index))
        return nullptr;
    return mEvents.At(index);
}

i32 LEventPoolEx::RemoveEvent(const RCPtr<LEvent>& event) {
    const auto found = std::find(mEvents.begin(), mEvents.end(), event);
    if (found == mEvents.end() || event == mControl)
        return E_INVALIDARG;
    while (event->GetWaiterCount() != 0 && CanServeChange())
        Sleep(0);
    return RequestChange(static_cast<u32>(found - mEvents.begin())) ? 0 : E_FAIL;
}

bool LEventPoolEx::SetEvent(u32 index) {
    return index < mEvents.GetCount() && mEvents.At(index)->Set();
}

u32 LEventPoolEx::Run() {
    const bool& destroyed = GetThread().GetDestroyedFlag();
    mHasBegun = true;
    while (!destroyed && IsRunning()) {
        const u32 count = mHandles.GetCount();
        const u32 index = WaitForMultipleObjects(count, mHandles.GetData(), FALSE, INFINITE);
        if (index >= count || !IsRunning())
            RequestStop();
        else if (index == kControlIndex)
            ApplyPendingChange();
        else
            mCallback(mContext, RCPtr<LEvent>(mEvents.At(index)));
    }
    return 0;
}

void LEventPoolEx::NotifyStop() {
    mControl->Set();
}

bool LEventPoolEx::CanServeChange() const {
    return !GetThread().IsCurrent() && !GetThread().IsFinished();
}

bool LEventPoolEx::RequestChange(u32 index) {
    mPending = static_cast<i32>(index);
    mControl->Set();
    while (mPending != kNothingPending && CanServeChange())
        Sleep(0);
    return mPending.exchange(kNothingPending) == kNothingPending;
}

void LEventPoolEx::ApplyPendingChange() {
    const i32 pending = mPending;
    if (pending == kNothingPending)
        return;
    const u32 index = static_cast<u32>(pending);
    if (index == mEvents.GetCount()) {
        AppendEvent(MakeRC<LEvent>());
    } else {
        mHandles.RemoveItems(index, 1);
        mEvents.RemoveItems(index, 1);
    }
    mPending = kNothingPending;
}

void LEventPoolEx::AppendEvent(const RCPtr<LEvent>& event) {
    mEvents.AppendItem(event);
    mHandles.AppendItem(event->GetHandle());
}

}  // namespace Duvi
