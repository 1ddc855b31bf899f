#pragma once

#include <functional>

namespace Support {

/// How often this program's own code, operator new included, asks the heap for memory while `work`
/// runs. Calls from other threads count too. Link the HeapCalls target for it.
int CountHeapCalls(const std::function<void()>& work);

}  // namespace Support
