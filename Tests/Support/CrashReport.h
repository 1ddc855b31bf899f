#pragma once

namespace Support {

/// From the call on, an exception that nothing handles, an abort or std::terminate prints a report
/// to standard output and ends the program at once with status 3, without its destructors. The
/// report's first line begins "[ CRASHED  ]" and names what happened, the thread (and whether it is
/// the main one), the process (and whether it is a death test's child) and the thread's last
/// Windows error, which often tells why a check gave up. For std::terminate it gives the
/// exception's type and text, if there is one. Then come the return addresses on the thread's
/// stack, as module+offset from the module's base; the module's symbols (`nm -C`) name the function
/// at its image base plus the offset. For an abort or std::terminate they are the calls that led to
/// it; for an exception, whose own place the first line gives, they begin in the system's dispatch
/// of it, and may not reach the code that faulted. A module is named only while no other thread
/// holds the loader lock.
///
/// Call it first in main, on the main thread. Only crashes of the program's own copy of the C++
/// run-time reach the terminate handler; a DLL's copy of it aborts, which is reported as an abort.
void ReportCrashes();

}  // namespace Support
