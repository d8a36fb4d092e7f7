// The span loops compiled for one instruction set (see CMakeLists.txt); the
// dispatch in VectorSpans.cpp calls them only where the CPU runs it.

#if defined(__x86_64__)
#define PAX_SPAN_SET sse2
#include "framework/raster/SpanKernels.h"
#endif
