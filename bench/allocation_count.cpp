// SPDX-License-Identifier: GPL-3.0-or-later
// Replaces the global operator new and delete of the benchmark program with ones that count, so that
// each text operation shows how many allocations a call makes. In a translation unit of its own: the
// replacements must not be inlined into callers, where the compiler would pair new with free.
#include "allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::uint64_t> Allocations{0};
}  // namespace

void* operator new(std::size_t size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}

namespace glyphary {

std::uint64_t AllocationCount() {
    return Allocations.load(std::memory_order_relaxed);
}

}  // namespace glyphary
