#pragma once

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

/// A steady clock, which any thread may read.
class Timer {
public:
    /// The time since the first call. The DLL and its host each count from their own.
    static i64 GetMicroseconds();

    /// Converts a reading of a counter that advances `frequency` times a second, rounding down.
    static constexpr i64 ToMicroseconds(i64 counts, i64 frequency) {
        // Multiplying first would overflow once the machine has been up for some days.
        constexpr i64 kPerSecond = 1'000'000;
        return counts / frequency * kPerSecond + counts % frequency * kPerSecond / frequency;
    }
};

/// Measures one interval at a time.
class Stopwatch {
public:
    void Start();
    void Stop();

    /// From Start to Stop, or to now while running. 0 for a new stopwatch.
    i64 GetElapsedMicroseconds() const;

private:
    i64 mStartTime = 0;
    i64 mStopTime = 0;
    bool mRunning = false;
};

}  // namespace Duvi
