// Counts every operator new of the process, to show that drawing a frame allocates nothing.
#pragma once

long allocationCount(); // operator new calls since the start
