#pragma once

/// Marks the definition of a framework global that is built before, and destroyed after, the
/// ordinary globals of its module, so that those may hold strings and variants of their own:
///
///     DUVI_EARLY_GLOBAL Pool gPool(true);
///
/// Early globals of different source files have no order among themselves.
#if defined(__GNUC__)
#define DUVI_EARLY_GLOBAL [[gnu::init_priority(200)]]
#elif defined(_MSC_VER)
// This applies to a whole source file, so include this header from source files only.
#pragma warning(disable : 4073)
#pragma init_seg(lib)
#define DUVI_EARLY_GLOBAL
#else
#error "No way is known to order the globals under this compiler."
#endif
