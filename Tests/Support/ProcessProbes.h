#pragma once

namespace Support {

/// The kernel handles that this process has open, sockets and registry keys among them. The system
/// opens some of its own at a feature's first use, so take the baseline after a first round. Under
/// Wine a handle that lies above more than 1,024 closed ones in a row goes uncounted.
int CountOpenHandles();

/// The threads of this process. One that was just joined may still count: use WaitUntil().
int CountThreads();

}  // namespace Support
