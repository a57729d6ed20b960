#include "datasetimpl.h"

#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace tavrel {

// ---------------------------------------------------------------- storage

namespace detail {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kLargeFrom = size_t(1) << 20;
} // namespace

void* AllocateLarge(size_t bytes) {
    if (bytes < kLargeFrom) return ::operator new(bytes);
    const size_t size = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* p = std::aligned_alloc(kHugePage, size);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, size, MADV_HUGEPAGE); // advice only: without it the memory works the same
#endif
    return p;
}

void FreeLarge(void* p, size_t bytes) noexcept {
    if (bytes < kLargeFrom)
        ::operator delete(p);
    else
        std::free(p);
}

} // namespace detail

const char detail::kEmptyTextRecord[4] = {0, 0, 0, 0};

} // namespace tavrel
