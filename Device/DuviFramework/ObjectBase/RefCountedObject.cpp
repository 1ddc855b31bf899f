#include "DuviFramework/ObjectBase/RefCountedObject.h"

#include "DuviFramework/ObjectBase/Exception.h"
#include "DuviFramework/ObjectBase/Mutex.h"
#include "DuviFramework/ObjectBase/RCPtr.h"
#include "DuviFramework/ObjectBase/TypeName.h"
#include "DuviFramework/Utilities/Storage/StringT.h"

namespace Duvi {
namespace {

constexpr std::string_view kFile = "ObjectBase\\RefCountedObject";

}  // namespace

LRefCountedObject::~LRefCountedObject() {
    delete mObjectLock;
}

WideString LRefCountedObject::ToString() const {
    const std::string text = "LRefCountedObject::ToString() not overridden. Returning TypeName: " +
                             GetTypeName(typeid(*this));
    return WideString(text.c_str());
}

void LRefCountedObject::Undo() {
    Exception<std::logic_error>::Throw({"Duvi::LRefCountedObject::Undo", kFile, 170},
                                       "Undo() not implemented for RefCountedObject");
}

ConstRCPtr<LRefCountedObject> LRefCountedObject::CreateCopy() const {
    Exception<std::logic_error>::Throw({"Duvi::LRefCountedObject::CreateCopy", kFile, 305},
                                       "CreateCopy() not implemented for RefCountedObject");
}

LRefCountedObject& LRefCountedObject::operator=(const LRefCountedObject&) {
    Exception<std::domain_error>::Throw({"Duvi::LRefCountedObject::operator =", kFile, 23},
                                        "Invalid Assignment of RefCountedObject");
}

void LRefCountedObject::SetUnshareable(bool unshareable) {
    if (unshareable && GetReferenceCount() > 1)
        Exception<std::runtime_error>::Throw(
            {"Duvi::LRefCountedObject::SetUnshareable", kFile, 31});
    mShareable = !unshareable;
}

void LRefCountedObject::LockOnFinalRelease() {
    if (!mObjectLock)
        mObjectLock = new Mutex;
    WatchOutsideReferences();
}

void LRefCountedObject::AddInternalReference() {
    WatchOutsideReferences();
    ++mInternalCount;
    --mOutsideCount;
}

void LRefCountedObject::RemoveInternalReference() {
    ++mOutsideCount;
    --mInternalCount;
}

void LRefCountedObject::WatchOutsideReferences() {
    if (const u32 word = mCount.fetch_or(kWatched); !(word & kWatched))
        mOutsideCount += ToCount(word) - kNotYetCounted;
}

i32 LRefCountedObject::AddRef() {
    return CountAddRef();
}

i32 LRefCountedObject::Release() {
    return CountRelease();
}

i32 LRefCountedObject::ReleaseWatched() {
    DropOutsideReference();
    return FinishRelease(mCount--);
}

// The outside count is tested and lowered in one compare-exchange, so that of two holders letting
// go at once exactly one finds itself the last and runs the hooks. Releases from inside the hooks
// find the guard taken, and only count down.
void LRefCountedObject::DropOutsideReference() {
    for (;;) {
        i32 outside = mOutsideCount;
        if (outside == 1 && !mReleaseGuard.exchange(true)) {
            const bool wasLast = RunFinalReleaseHooks();
            mReleaseGuard = false;
            if (wasLast) {
                --mOutsideCount;
                return;
            }
        } else if (mOutsideCount.compare_exchange_weak(outside, outside - 1)) {
            return;
        }
    }
}

// Returns false, having run none, when somebody has taken a reference meanwhile.
bool LRefCountedObject::RunFinalReleaseHooks() {
    if (!ConfirmFinalRelease())
        return false;
    if (mObjectLock)
        OnFinalRelease();
    if (mInternalCount > 0)
        ReleaseInternalReferences();
    return true;
}

bool LRefCountedObject::ConfirmFinalRelease() {
    const Mutex::ScopedLock lock(mObjectLock);
    if (mOutsideCount != 1)
        return false;
    if (mObjectLock)
        mFinalReleaseConfirmed = true;
    return true;
}

i32 LRefCountedObject::FinishRelease(u32 wordBefore) {
    const i32 remaining = ToCount(wordBefore) - 1;
    return remaining == 0 ? Destroy() : remaining;
}

i32 LRefCountedObject::Destroy() {
    delete this;
    return 0;
}

i32 LRefCountedObject::ReleaseInternalReferences() {
    return GetReferenceCount() == 1 && mInternalCount == 0 ? 0 : E_FAIL;
}

void Detail::ThrowCopyOfWrongClass(const std::type_info& wanted, const std::type_info& pointer) {
    Exception<std::logic_error>::Throw({GetMethodName(pointer, "Unshare"), kFile, 511},
                                       GetTypeName(wanted));
}

}  // namespace Duvi
