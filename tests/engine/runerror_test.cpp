// The run-time error report of loadScene, seen from outside: a child process runs the load, and its
// standard output and exit code are checked.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runerror.h"
#include "engine/scene.h"
#include "tests/support/process_support.h"
#include "tests/support/scene_builder.h"

namespace {

// Runs the helper on path (with an address-space limit in megabytes when limitMb > 0).
ProgramRun runLoadHelper(const std::string& path, int limitMb = 0) {
    std::vector<std::string> args{path};
    if (limitMb > 0) args.push_back(std::to_string(limitMb));
    return runProgram(LOAD_SCENE_HELPER, args);
}

// Checks that output is the two report lines (the second one given) and the exit action's line,
// and returns the eight address digits.
std::string expectReport(const ProgramRun& result, const std::string& secondLine) {
    EXPECT_EQ(result.exitCode, 217) << result.out;
    const std::string head = "An unhandled exception occurred at 0x";
    const std::string expected = head + "XXXXXXXX :\r\n" + secondLine + "\r\nexit action\r\n";
    std::string address = result.out.substr(0, head.size()) == head ? result.out.substr(head.size(), 8) : "";
    bool hex = address.size() == 8 && address.find_first_not_of("0123456789ABCDEF") == std::string::npos;
    std::string masked = result.out;
    if (hex) masked.replace(head.size(), 8, "XXXXXXXX");
    EXPECT_TRUE(hex) << "no address of eight upper-case hexadecimal digits: " << result.out;
    EXPECT_EQ(masked, expected);
    return hex ? address : "";
}

bool addressSanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#endif
#endif
    return false;
}

std::vector<uint8_t> sceneWithTargetKeys(int declared, int present) {
    SceneBytes file;
    appendSceneHeader(file, {0, 0, 0, 1, declared});
    appendKey(file, 0, 0, 0, 0);
    for (int i = 0; i < present; i++) appendKey(file, 1, 2, 3, 10 * i);
    return file.bytes;
}

TEST(RunErrorReport, FailuresOfLoadScene) {
    std::string folder = testFolder();
    SceneBytes negative;
    ObjectFields object;
    object.faceCount = -3;
    appendSceneHeader(negative, {0, 1, 0, 0, 0});
    appendObjectHeader(negative, object);
    std::vector<uint8_t> midKey = sceneWithTargetKeys(3, 2);
    midKey.resize(midKey.size() - 8); // ends in the middle of the second target key

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes; // nothing is written for "missing"
        const char* secondLine;
    } cases[] = {
        {"missing", {}, "EInOutError: File not found"},
        {"midkey", midKey, "EInOutError: Read past end of file"},
        {"negative", negative.bytes, "EInvalidPointer: Invalid pointer operation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = folder + "/" + c.name + ".ksf";
        if (!c.bytes.empty()) {
            ASSERT_TRUE(writeFile(path, c.bytes));
        }
        expectReport(runLoadHelper(path), c.secondLine);
    }

    ASSERT_TRUE(writeFile(folder + "/good.ksf", sceneWithTargetKeys(2, 2)));
    ProgramRun good = runLoadHelper(folder + "/good.ksf");
    EXPECT_EQ(good.exitCode, 0);
    EXPECT_EQ(good.out, "loaded 0 objects\r\nexit action\r\n");
}

// Only regular files are read, and opening one never waits: readSceneFile fails at once and
// loadScene ends the program with the report. A FIFO waited in open() for a writer (the demo hung
// at "SCENE LOAD"; the guard releases such an open after a few seconds, and the test fails), a link
// to /dev/zero read as an empty scene. The helper ends itself after 30 s, so nothing here waits for
// CTest's timeout.
TEST(RunErrorReport, FilesThatAreNotRegularFailAtOnce) {
    std::string folder = testFolder();
    FifoGuard fifo(folder + "/fifo.ksf");
    ASSERT_EQ(symlink("/dev/zero", (folder + "/zero.ksf").c_str()), 0);
    struct Case {
        std::string path;
        RunError error;
        int systemError;
        const char* secondLine;
    } cases[] = {
        {fifo.path, RunError::System, EINVAL, "EInOutError: Invalid argument"},
        {folder + "/zero.ksf", RunError::System, EINVAL, "EInOutError: Invalid argument"},
        {"/dev/null", RunError::System, EINVAL, "EInOutError: Invalid argument"},
        {folder, RunError::System, EISDIR, "EInOutError: Is a directory"},
        {folder + "/missing.ksf", RunError::FileNotFound, ENOENT, "EInOutError: File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Scene scene{};
        SceneReadError error{};
        EXPECT_FALSE(readSceneFile(scene, c.path.c_str(), error));
        EXPECT_EQ(error.error, c.error);
        EXPECT_EQ(error.systemError, c.systemError);
        expectReport(runLoadHelper(c.path), c.secondLine);
    }
    EXPECT_FALSE(fifo.released) << "the reader waited in open() for a writer";
}

// The address is an offset into the executable, so it is the same in every run even though the
// loader places the program somewhere else each time.
TEST(RunErrorReport, AddressIsStableAcrossRunsAndInsideTheProgram) {
    std::string path = testFolder() + "/short.ksf";
    std::vector<uint8_t> bytes = sceneWithTargetKeys(3, 1);
    ASSERT_TRUE(writeFile(path, bytes));
    std::string first = expectReport(runLoadHelper(path), "EInOutError: Read past end of file");
    std::string second = expectReport(runLoadHelper(path), "EInOutError: Read past end of file");
    EXPECT_EQ(first, second);
    struct stat helper;
    ASSERT_EQ(stat(LOAD_SCENE_HELPER, &helper), 0);
    unsigned long offset = std::stoul(first, nullptr, 16);
    EXPECT_GT(offset, 0u);
    EXPECT_LT(offset, static_cast<unsigned long>(helper.st_size));
}

// A count the file cannot back is refused before anything is allocated for it: under an address
// space limit far below 24 GB, 2^31 - 1 vertices still report a short file, not a lack of memory.
// A count the file does back but memory cannot hold is "Out of memory" (a sparse file of 1 GB).
TEST(RunErrorReport, CountsAgainstMemory) {
    if (addressSanitizerBuild()) GTEST_SKIP() << "address space limits do not work with AddressSanitizer";
    std::string folder = testFolder();
    SceneBytes huge;
    ObjectFields hugeObject;
    hugeObject.vertexCount = INT_MAX;
    appendSceneHeader(huge, {0, 1, 0, 0, 0});
    appendObjectHeader(huge, hugeObject);
    huge.fill(1000);
    ASSERT_TRUE(writeFile(folder + "/huge.ksf", huge.bytes));
    expectReport(runLoadHelper(folder + "/huge.ksf", 256), "EInOutError: Read past end of file");

    SceneBytes backed;
    ObjectFields backedObject;
    backedObject.vertexCount = 80 << 20; // 960 MB of vertices
    appendSceneHeader(backed, {0, 1, 0, 0, 0});
    appendObjectHeader(backed, backedObject);
    std::string path = folder + "/sparse.ksf";
    ASSERT_TRUE(writeFile(path, backed.bytes));
    ASSERT_EQ(truncate(path.c_str(), 1100LL << 20), 0);
    expectReport(runLoadHelper(path, 256), "EOutOfMemory: Out of memory");
}

} // namespace
