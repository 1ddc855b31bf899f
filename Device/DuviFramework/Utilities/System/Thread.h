#pragma once

#include <windows.h>

#include <memory>

#include "DuviFramework/ObjectBase/Types.h"

namespace Duvi {

/// Owns one Windows thread, which is created suspended and runs one routine. Any thread may call
/// its members. They take no lock, so a terminated thread can't leave one held.
///
/// "Finished" means that the thread will run no more code of this module: its routine has returned,
/// it was cancelled, it couldn't be created, or the system ended it, as ExitProcess does. Nothing
/// here waits for Windows to retire the thread, which takes the loader lock. So a Thread may be
/// joined and destroyed while its DLL unloads, as long as the routine doesn't need that lock.
class Thread {
public:
    using Routine = u32(__stdcall*)(void* owner);

    static constexpr i32 kPriorityIdle = THREAD_PRIORITY_IDLE;
    static constexpr i32 kPriorityLowest = THREAD_PRIORITY_LOWEST;
    static constexpr i32 kPriorityBelowNormal = THREAD_PRIORITY_BELOW_NORMAL;
    static constexpr i32 kPriorityNormal = THREAD_PRIORITY_NORMAL;
    static constexpr i32 kPriorityAboveNormal = THREAD_PRIORITY_ABOVE_NORMAL;
    static constexpr i32 kPriorityHighest = THREAD_PRIORITY_HIGHEST;
    static constexpr i32 kPriorityTimeCritical = THREAD_PRIORITY_TIME_CRITICAL;

    /// How long an owner waits for a routine that it has told to end.
    static constexpr u32 kJoinLimitMs = 60'000;

    Thread(Routine routine, void* owner);

    /// On another thread: JoinAfterStop, and then terminates the thread with E_FAIL; at once, if
    /// an owner's join has already run out. The module may be unmapped as soon as this returns.
    /// Like Join, this starts the thread if nobody has: call Cancel first where the routine mustn't
    /// run.
    ///
    /// On the thread itself: returns at once, and the module stays loaded from here until the
    /// routine has returned. Until here, whoever unloads the module must wait for the thread.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    /// False when the thread was started, joined or cancelled before, or couldn't be created.
    bool Start();

    /// Ends a thread, started or not, whose routine hasn't begun. Never waits. Returns true when
    /// the routine will never run, and false when it is too late for that.
    bool Cancel();

    /// Starts the thread if nobody has, and waits for it to finish. The time-out counts from the
    /// routine's beginning, which is awaited for kJoinLimitMs. Under the loader lock no routine
    /// can begin, so one that hasn't is cancelled. On the thread itself, returns false at once.
    bool Join(u32 timeoutMs);

    /// The join of an owner that has told the routine to end: Join(kJoinLimitMs), except that a
    /// routine which outlasts it counts as stuck for good. Later owners' joins then return false
    /// at once, and the destructor ends the thread without waiting again. So each layer of owners
    /// may join on its way down without multiplying the wait.
    bool JoinAfterStop();

    bool IsFinished() const;

    /// True on the thread itself.
    bool IsCurrent() const;

    /// For a routine that calls code which may destroy its owner. The flag turns true when the
    /// thread destroys this Thread, and the thread may read it until the routine returns.
    const bool& GetDestroyedFlag() const;

    /// What the routine returned, or STILL_ACTIVE until then.
    u32 GetExitCode() const;

    bool SetPriority(i32 priority);

    /// With `enable` false, Windows no longer raises the thread's priority for a while after each
    /// wait. Wine 8 accepts the call for any thread, and keeps nothing of it.
    bool SetPriorityBoost(bool enable);

private:
    struct Block;

    static DWORD WINAPI Enter(void* block);

    bool Join(u32 timeoutMs, bool isOwnersJoin);

    std::unique_ptr<Block> mBlock;
};

}  // namespace Duvi
