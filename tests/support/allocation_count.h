// Counts every operator new of the process, to show that drawing a frame allocates nothing. The
// benchmarks and the allocation tests link it as kavrios_allocation_count; other tests never do.
#pragma once

long allocationCount(); // operator new calls since the start, by anyone in the process

// The operator new calls since the start made directly by code of the program itself: its own
// functions and the templates it instantiates (std::vector growth, ...), not those of the shared
// libraries it loads, such as the GL driver compiling shaders (LLVM inside Mesa) on a first draw.
// An allocation that the program asks a shared library to make (a std::string member compiled
// into libstdc++) counts as the library's.
long programAllocationCount();
// The same, made on the calling thread only (the program's other threads, such as the sound
// library's, left out).
long threadProgramAllocationCount();
