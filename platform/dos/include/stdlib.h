// The DOS machine's heap (platform/dos/heap.cpp).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif
void* malloc(size_t size);
void free(void* block);
#ifdef __cplusplus
}
#endif
