#include "DuviFramework/Utilities/System/Timer.h"

#include <windows.h>

namespace Duvi {
namespace {

class Clock {
public:
    Clock() {
        QueryPerformanceFrequency(&mFrequency);
        mOrigin = ReadCounter();
    }

    i64 GetMicroseconds() const { return ReadCounter() - mOrigin; }

private:
    i64 ReadCounter() const {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return Timer::ToMicroseconds(counter.QuadPart, mFrequency.QuadPart);
    }

    LARGE_INTEGER mFrequency;
    i64 mOrigin;
};

}  // namespace

i64 Timer::GetMicroseconds() {
    static const Clock clock;
    return clock.GetMicroseconds();
}

void Stopwatch::Start() {
    mStartTime = Timer::GetMicroseconds();
    mRunning = true;
}

void Stopwatch::Stop() {
    mStopTime = Timer::GetMicroseconds();
    mRunning = false;
}

i64 Stopwatch::GetElapsedMicroseconds() const {
    return (mRunning ? Timer::GetMicroseconds() : mStopTime) - mStartTime;
}

}  // namespace Duvi
