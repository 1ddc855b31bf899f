#pragma once

#include <exception>
#include <functional>
#include <string>

#include "DuviFramework/ObjectBase/RCPtr.h"

/// A counted object that can be copied, and that tells when it is destroyed.
class LTracked : public virtual Duvi::LRefCountedObject {
public:
    explicit LTracked(int value = 0, std::function<void(int)> onDestroy = {})
        : value(value), mOnDestroy(std::move(onDestroy)) {}

    ~LTracked() override {
        if (mOnDestroy)
            mOnDestroy(value);
    }

    Duvi::ConstRCPtr<LRefCountedObject> CreateCopy() const override {
        return Duvi::MakeRC<LTracked>(value);
    }

    bool operator<(const LTracked& other) const { return value < other.value; }

    const int value;

private:
    const std::function<void(int)> mOnDestroy;
};

/// The message of the E that `action` throws.
template <class E>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& error) {
        return error.what();
    }
    return "nothing was thrown";
}
