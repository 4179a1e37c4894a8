// Replacements of the global operator new and delete that count allocations. In a file of their
// own so that GCC never inlines a delete next to a new and takes them for a mismatched pair.
#include "tests/support/allocation_count.h"

#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

static std::atomic<long> allocations{0};
static std::atomic<long> programAllocations{0};
static thread_local long threadProgramAllocations = 0;

// The executable segments of the program itself, found once before main. Until then (allocations
// of static initialisers that run earlier) nothing counts as the program's.
struct CodeRange {
    uintptr_t begin, end;
};
static CodeRange programCode[8];
static int programCodeCount = 0;

static int findProgramCode(dl_phdr_info* info, size_t, void*) {
    // The first object reported is the program; stop after it.
    for (int i = 0; i < info->dlpi_phnum && programCodeCount < 8; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_X)) continue;
        uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        programCode[programCodeCount++] = CodeRange{begin, begin + segment.p_memsz};
    }
    return 1;
}

__attribute__((constructor)) static void initProgramCode() {
    dl_iterate_phdr(findProgramCode, nullptr);
}

static bool inProgram(const void* address) {
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    for (int i = 0; i < programCodeCount; ++i)
        if (a >= programCode[i].begin && a < programCode[i].end) return true;
    return false;
}

long allocationCount() {
    return allocations.load(std::memory_order_relaxed);
}

long programAllocationCount() {
    return programAllocations.load(std::memory_order_relaxed);
}

long threadProgramAllocationCount() {
    return threadProgramAllocations;
}

static void* countedAllocation(std::size_t size, const void* caller) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (inProgram(caller)) {
        programAllocations.fetch_add(1, std::memory_order_relaxed);
        ++threadProgramAllocations;
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

// Each form is replaced so that the caller seen is the one that asked (the library's own array
// form would otherwise call operator new from inside libstdc++).
__attribute__((noinline)) void* operator new(std::size_t size) {
    return countedAllocation(size, __builtin_return_address(0));
}
__attribute__((noinline)) void* operator new[](std::size_t size) {
    return countedAllocation(size, __builtin_return_address(0));
}

void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
