// The blend row loops compiled for one instruction set (see CMakeLists.txt);
// the dispatch in BlendRows.cpp calls them only where the CPU runs it.

#if defined(__x86_64__)
#define PAX_BLEND_SET sse2
#include "framework/graphics/BlendKernels.h"
#endif
