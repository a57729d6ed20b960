#include "datasetimpl.h"

#include <cstdint>
#include <new>

#include <sys/mman.h>

namespace tavrel {

// ---------------------------------------------------------------- storage

namespace detail {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeFrom = size_t(1) << 20;
} // namespace

// Large blocks are mapped from the system, not taken from the heap: freed, they
// go back at once. From the heap, a rebuilt report's blocks would leave holes
// that the next build's 2 MiB-aligned blocks cannot reuse, and the process
// would hold and grow its memory with every rebuild.
void* AllocateLarge(size_t bytes) {
    if (bytes < kLargeFrom) return ::operator new(bytes);
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    // One huge page more than asked, so that an aligned start lies within.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw), end = start + size + kHugePage;
    const uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t(kHugePage) - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    ::madvise(p, size, MADV_HUGEPAGE); // advice only: without it the memory works the same
#endif
    return p;
}

void FreeLarge(void* p, size_t bytes) noexcept {
    if (bytes < kLargeFrom) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, (bytes + kHugePage - 1) / kHugePage * kHugePage);
}

} // namespace detail

const char detail::kEmptyTextRecord[4] = {0, 0, 0, 0};

} // namespace tavrel
