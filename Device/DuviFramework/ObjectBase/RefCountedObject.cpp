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
}

i32 LRefCountedObject::AddRef() {
    return Counts{mCounts.fetch_add(1)}.GetTotal() + 1;
}

i32 LRefCountedObject::Release() {
    // With a test followed by a plain decrement, two outside holders letting go at once could each
    // take the other for the last, and nobody would break the cycle.
    Counts counts{mCounts.load(std::memory_order_relaxed)};
    do {
        const bool hasHooks = counts.GetInternal() > 0 || mObjectLock;
        if (hasHooks && counts.HasOneOutsideReference() && !mReleaseGuard.exchange(true))
            return ReleaseLastOutsideReference();
    } while (!mCounts.compare_exchange_weak(counts.word, counts.word - 1));
    return FinishRelease(counts);
}

i32 LRefCountedObject::ReleaseLastOutsideReference() {
    if (!ConfirmFinalRelease()) {
        // Somebody took a reference meanwhile, and may have dropped it again by now.
        mReleaseGuard = false;
        return LRefCountedObject::Release();
    }
    if (mObjectLock)
        OnFinalRelease();
    if (GetInternalReferenceCount() > 0)
        ReleaseInternalReferences();
    mReleaseGuard = false;
    return FinishRelease(Counts{mCounts.fetch_sub(1)});
}

bool LRefCountedObject::ConfirmFinalRelease() {
    const Mutex::ScopedLock lock(mObjectLock);
    if (!Counts{mCounts.load()}.HasOneOutsideReference())
        return false;
    if (mObjectLock)
        mFinalReleaseConfirmed = true;
    return true;
}

i32 LRefCountedObject::FinishRelease(Counts before) {
    const i32 remaining = before.GetTotal() - 1;
    if (remaining == 0)
        delete this;
    return remaining;
}

i32 LRefCountedObject::ReleaseInternalReferences() {
    const Counts counts{mCounts.load()};
    return counts.GetTotal() == 1 && counts.GetInternal() == 0 ? 0 : E_FAIL;
}

void Detail::ThrowCopyOfWrongClass(const std::type_info& wanted, const std::type_info& pointer) {
    Exception<std::logic_error>::Throw({GetMethodName(pointer, "Unshare"), kFile, 511},
                                       GetTypeName(wanted));
}

}  // namespace Duvi
