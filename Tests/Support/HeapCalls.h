#pragma once

#include <functional>

namespace Support {

/// How often this program's own code, operator new included, asks the heap for memory while `work`
/// runs. Calls from other threads count too. Link the HeapCalls target for it.
int CountHeapCalls(const std::function<void()>& work);

/// Runs `work` with the `ordinal`-th heap call (from 1) that this thread makes in it refused, as
/// when memory has run out; operator new then throws std::bad_alloc. Other threads' calls, and this
/// thread's others, are served. Returns whether that call came. Link the HeapCalls target for it.
bool FailHeapCall(int ordinal, const std::function<void()>& work);

}  // namespace Support
