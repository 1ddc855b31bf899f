/*
 * A library whose global objects own threads, pools and locks, so that a host can check what
 * happens to them when the library is unloaded or the process exits. The host first calls
 * WaitForThreads, which shows that the threads run, and then unloads, or calls PrepareForExit to
 * stop two threads at awkward points before it exits. Globals are destroyed in reverse order:
 * gTrapped, then gThreads, then gWitness. The last destructor reports that the others came
 * through, by exit code when the process ends and otherwise through the host's counter.
 */
#include "DuviFramework/Utilities/System/ThreadLibrary.h"

#include <memory>
#include <vector>

#include "DuviFramework/Utilities/System/EventGatedThreader.h"
#include "DuviFramework/Utilities/System/EventPoolEx.h"
#include "DuviFramework/Utilities/System/LightMutex.h"
#include "DuviFramework/Utilities/System/Loader.h"
#include "DuviFramework/Utilities/System/ThreadPool.h"

using namespace Duvi;

namespace {

// The loader hides a crash in a destructor, so the last one has to say that it was reached.
struct Witness {
    ~Witness() {
        if (IsProcessExiting())
            TerminateProcess(GetCurrentProcess(), ThreadLibrary::kCleanExitCode);
        if (count)
            ++*count;
    }

    int* count = nullptr;
} gWitness;

struct Job : LThreadWorker {
    u32 Run(const RCPtr<LRefCountedObject>&) override {
        ran.Set();
        return 0;
    }

    TrafficLight ran;
};

// Ends the whole process with an error code, so a thread that runs against expectation cannot go
// unnoticed.
u32 __stdcall MustNotRun(void*) {
    return TerminateProcess(GetCurrentProcess(), E_UNEXPECTED);
}

struct Threads {
    // Runs while the library is being loaded, when new threads cannot begin yet. Waiting for one
    // here would block forever, so that is left to WaitForThreads.
    Threads() {
        running.Start();
        if (events.AddEvent())
            MustNotRun(nullptr);
        pool->Trigger(job, nullptr, 0);
        pool->Trigger(job, nullptr, 0);
    }

    // Uses each object once more on the way out, including the lock, the pool and the pointer that
    // PrepareForExit may have left in the hands of a stopped thread.
    ~Threads() {
        startedTooLate.Start();
        stop.Set();
        pool->Stop();
        shared = nullptr;
        const LightMutex::ScopedLock guard(&lock);
    }

    static u32 __stdcall Run(void* owner) {
        auto& self = *static_cast<Threads*>(owner);
        self.begun.Set();
        return self.stop.Wait(INFINITE);
    }

    LightMutex lock;
    TrafficLight begun;
    TrafficLight stop;
    const RCPtr<Job> job = MakeRC<Job>();
    const RCPtr<LThreadPool> pool = MakeRC<LThreadPool>(1, 0);
    LEventGatedThreader gated{MakeRC<LEvent>(), MakeRC<Job>(), 0, 1};
    LEventPoolEx events{nullptr, nullptr};
    AtomicRCPtr<LRefCountedObject> shared;
    Thread neverStarted{&MustNotRun, nullptr};
    Thread startedTooLate{&MustNotRun, nullptr};
    // Destroyed first, and so the one that is most likely to be caught leaving.
    Thread running{&Run, this};
} gThreads;

// Stops whoever takes a second reference: a pool under its lock, or the reader of an atomic
// pointer.
struct Trap : LRefCountedObject {
    i32 AddRef() override {
        // The first reference finds a count of 0 and passes. The next caller signals and never
        // returns, so whatever it has locked stays locked.
        if (GetReferenceCount() > 0) {
            sprung.Set();
            Sleep(INFINITE);
        }
        return LRefCountedObject::AddRef();
    }

    TrafficLight sprung;
};

u32 __stdcall HoldLocks(void* trap) {
    // Never unlocked: the thread is meant to stop inside Trigger while it holds this lock.
    gThreads.lock.Lock();
    gThreads.pool->Trigger(gThreads.job, RCPtr<LRefCountedObject>(static_cast<Trap*>(trap)), 0);
    return 0;
}

u32 __stdcall HoldPointer(void* trap) {
    gThreads.shared = AtomicRCPtr<LRefCountedObject>(static_cast<Trap*>(trap));
    const RCPtr<LRefCountedObject> copy = gThreads.shared;
    return 0;
}

struct Orphan {
    static u32 __stdcall Run(void* owner) {
        const Orphan* const self = static_cast<Orphan*>(owner);
        // Copied first, because the members are gone after the delete, which also destroys the
        // Thread object of the very thread that is running.
        const HANDLE destroyed = self->destroyed;
        const HANDLE proceed = self->proceed;
        delete self;
        return SignalObjectAndWait(destroyed, proceed, INFINITE, FALSE);
    }

    HANDLE destroyed;
    HANDLE proceed;
    Thread thread{&Run, this};
};

std::vector<std::unique_ptr<Thread>> gTrapped;

}  // namespace

extern "C" {

__declspec(dllexport) void CountUnload(int* count) {
    gWitness.count = count;
}

__declspec(dllexport) void WaitForThreads() {
    gThreads.begun.Wait(INFINITE);
    gThreads.job->ran.Wait(INFINITE);
}

__declspec(dllexport) void StartOrphan(HANDLE destroyed, HANDLE proceed) {
    (new Orphan{destroyed, proceed})->thread.Start();
}

__declspec(dllexport) void PrepareForExit() {
    WaitForThreads();
    for (const Thread::Routine routine : {&HoldLocks, &HoldPointer}) {
        Trap* const trap = new Trap;
        gTrapped.emplace_back(std::make_unique<Thread>(routine, trap))->Start();
        // The next thread starts only once this one is known to be stuck.
        trap->sprung.Wait(INFINITE);
    }
}
}
