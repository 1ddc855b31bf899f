#include "DuviFramework/Utilities/System/Thread.h"

#include <atomic>
#include <iterator>

#include "DuviFramework/ObjectBase/UniqueResource.h"
#include "DuviFramework/Utilities/System/Event.h"
#include "DuviFramework/Utilities/System/Loader.h"

// A thread can't itself report that it has left this module, or that it is about to enter: the
// report is code of the module, which may be unmapped around it. So both reports are queued to the
// thread as calls of Windows functions (APCs), which Windows makes from its own code. Those queued
// before a thread begins are made once the loader has let it pass, ahead of its entry routine.

namespace Duvi {
namespace {

// `function` is an imported one, so its address lies in the system's DLL.
template <class Result, class Argument>
bool QueueSystemCall(HANDLE thread, Result(WINAPI* function)(Argument), ULONG_PTR argument) {
    const auto untyped = reinterpret_cast<void (*)()>(function);
    return QueueUserAPC(reinterpret_cast<PAPCFUNC>(untyped), thread, argument) != 0;
}

bool QueueSetEvent(HANDLE thread, HANDLE event) {
    return QueueSystemCall(thread, &SetEvent, reinterpret_cast<ULONG_PTR>(event));
}

bool QueueExit(HANDLE thread, u32 exitCode) {
    return QueueSystemCall(thread, &ExitThread, exitCode);
}

// The thread gets a handle of its own, since a cancelled one reports after its Thread is gone.
bool QueueArrivalReport(HANDLE thread, HANDLE event) {
    const HANDLE process = GetCurrentProcess();
    UniqueHandle copy;
    if (!DuplicateHandle(process, event, process, copy.Put(), 0, FALSE, DUPLICATE_SAME_ACCESS) ||
        !QueueSetEvent(thread, copy.Get())) {
        return false;
    }
    return QueueSystemCall(thread, &CloseHandle, reinterpret_cast<ULONG_PTR>(copy.Detach()));
}

// Returns only when Windows has no memory left to queue the calls.
void ExitThroughSystem(HANDLE finished, u32 exitCode) {
    if (QueueSetEvent(GetCurrentThread(), finished) && QueueExit(GetCurrentThread(), exitCode))
        SleepEx(INFINITE, TRUE);
}

}  // namespace

struct Thread::Block {
    Block(Routine routine, void* owner) : routine(routine), owner(owner) {}

    // A thread that has ended reports nothing more, so its end counts as every report.
    bool WaitFor(const TrafficLight& report, u32 timeoutMs) const {
        const HANDLE handles[] = {report.GetHandle(), handle.Get()};
        return WaitForMultipleObjects(std::size(handles), handles, FALSE, timeoutMs) !=
               WAIT_TIMEOUT;
    }

    const Routine routine;
    void* const owner;
    // Null when creation failed.
    UniqueHandle handle;
    DWORD id = 0;
    std::atomic<bool> resumed = false;
    std::atomic<bool> cancelled = false;
    // An owner's join has run out.
    std::atomic<bool> stuck = false;
    std::atomic<u32> result = STILL_ACTIVE;
    // The thread is past the loader, and nothing can keep it from its routine.
    TrafficLight arrived;
    TrafficLight finished;

    // Only the thread itself uses these. Once it has destroyed its Thread, it owns the block.
    bool destroyed = false;
    HMODULE module = nullptr;
};

Thread::Thread(Routine routine, void* owner) : mBlock(std::make_unique<Block>(routine, owner)) {
    Block& block = *mBlock;
    if (!block.arrived.GetHandle() || !block.finished.GetHandle())
        return;
    block.handle.Reset(CreateThread(nullptr, 0, &Enter, &block, CREATE_SUSPENDED, &block.id));
    if (block.handle && !QueueArrivalReport(block.handle.Get(), block.arrived.GetHandle())) {
        // It has run no instruction yet, so it holds nothing.
        TerminateThread(block.handle.Get(), E_FAIL);
        block.handle.Reset();
    }
}

Thread::~Thread() {
    if (IsCurrent()) {
        Block* const block = mBlock.release();
        block->destroyed = true;
        block->module = AddModuleReference();
    } else if (!JoinAfterStop() && !Cancel()) {
        TerminateThread(mBlock->handle.Get(), E_FAIL);
        // That was only a request.
        WaitForSingleObject(mBlock->handle.Get(), kJoinLimitMs);
    }
}

DWORD WINAPI Thread::Enter(void* parameter) {
    Block* const block = static_cast<Block*>(parameter);
    const u32 result = block->routine(block->owner);
    if (block->destroyed) {
        const HMODULE module = block->module;
        delete block;
        FreeLibraryAndExitThread(module, result);
    }
    block->result = result;
    ExitThroughSystem(block->finished.GetHandle(), result);
    block->finished.Set();
    return result;
}

bool Thread::Start() {
    if (!mBlock->handle || mBlock->resumed.exchange(true))
        return false;
    ResumeThread(mBlock->handle.Get());
    return true;
}

bool Thread::Cancel() {
    Block& block = *mBlock;
    if (!block.handle || block.cancelled)
        return true;
    if (block.WaitFor(block.arrived, 0))
        return !block.arrived.TryWait();

    // Held still, the thread can't slip past its queued calls between the test and the exit.
    SuspendThread(block.handle.Get());
    if (!block.arrived.TryWait() && QueueExit(block.handle.Get(), 0)) {
        block.cancelled = true;
        Start();
    }
    ResumeThread(block.handle.Get());
    return block.cancelled;
}

bool Thread::Join(u32 timeoutMs) {
    return Join(timeoutMs, false);
}

bool Thread::JoinAfterStop() {
    return Join(kJoinLimitMs, true);
}

bool Thread::Join(u32 timeoutMs, bool isOwnersJoin) {
    if (IsFinished() || (HoldsLoaderLock() && Cancel()))
        return true;
    if (IsCurrent() || (isOwnersJoin && mBlock->stuck))
        return false;
    Start();
    const bool ended = mBlock->WaitFor(mBlock->arrived, kJoinLimitMs) &&
                       mBlock->WaitFor(mBlock->finished, timeoutMs);
    if (!ended && isOwnersJoin)
        mBlock->stuck = true;
    return ended;
}

bool Thread::IsFinished() const {
    return !mBlock->handle || mBlock->cancelled || mBlock->WaitFor(mBlock->finished, 0);
}

bool Thread::IsCurrent() const {
    return mBlock->handle && mBlock->id == GetCurrentThreadId();
}

const bool& Thread::GetDestroyedFlag() const {
    return mBlock->destroyed;
}

u32 Thread::GetExitCode() const {
    DWORD code = 0;
    GetExitCodeThread(mBlock->handle.Get(), &code);
    // A thread has finished some time before Windows knows its code.
    return code == STILL_ACTIVE ? mBlock->result.load() : code;
}

bool Thread::SetPriority(i32 priority) {
    return SetThreadPriority(mBlock->handle.Get(), priority);
}

bool Thread::SetPriorityBoost(bool enable) {
    return SetThreadPriorityBoost(mBlock->handle.Get(), !enable);
}

}  // namespace Duvi
