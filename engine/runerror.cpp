// The run-time error report: two lines on standard output, then exit code 217.
#include "engine/runerror.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* runErrorMessage(RunError error, int systemError) {
    switch (error) {
    case RunError::FileNotFound:
        return "File not found";
    case RunError::ReadPastEnd:
        return "Read past end of file";
    case RunError::OutOfMemory:
        return "Out of memory";
    case RunError::InvalidPointer:
        return "Invalid pointer operation";
    case RunError::System:
        return std::strerror(systemError);
    }
    return "Unknown error";
}

static const char* runErrorKind(RunError error) {
    switch (error) {
    case RunError::OutOfMemory:
        return "EOutOfMemory";
    case RunError::InvalidPointer:
        return "EInvalidPointer";
    default:
        return "EInOutError";
    }
}

// The offset of codeAddress inside the module (executable or shared object) that holds it, so the
// figure is the same from run to run whatever address the loader chose.
static uint32_t moduleOffset(const void* codeAddress) {
    uintptr_t address = reinterpret_cast<uintptr_t>(codeAddress);
    Dl_info info;
    if (dladdr(codeAddress, &info) != 0 && info.dli_fbase != nullptr)
        address -= reinterpret_cast<uintptr_t>(info.dli_fbase);
    return static_cast<uint32_t>(address);
}

void raiseRunError(RunError error, const void* codeAddress, int systemError) {
    std::printf("An unhandled exception occurred at 0x%08X :\r\n", moduleOffset(codeAddress));
    std::printf("%s: %s\r\n", runErrorKind(error), runErrorMessage(error, systemError));
    std::fflush(stdout);
    std::exit(217);
}
