// Counts every operator new of the process, to show that drawing a frame allocates nothing. The
// benchmarks link it as kavrios_allocation_count; the tests never do.
#pragma once

long allocationCount(); // operator new calls since the start
