// The output writer: sets of files that replace their targets whole or not at all, under a full
// disk, a target that fails to rename, signals, devices, FIFOs, folders and links in the way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process_support.h"
#include "tools/common/outputfiles.h"

namespace {

// The tests put files, links or devices in temporary folders, write over them through the output
// writer, and then compare contents, modes and the list of names, hidden ones included, so that a
// leftover temporary shows. A set is filled by the add functions first and its targets change only
// in commitOutputs, while writeOutputFile does both for a single file. Cases that end the process
// or redirect its standard output run in a forked child, and the parent judges the wait status and
// the files left. Temporary names come through the global function pointer outputNameRandom, which
// two tests point at sources that count in nextName; a test that does so in the parent has to put
// the old pointer back.
std::vector<uint8_t> bytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Noise that no file system compresses, size bytes of it.
std::vector<uint8_t> noise(size_t size, uint32_t seed = 1) {
    // The generator wraps modulo 2^32, and its low bits repeat after short periods, so the top
    // eight are taken: seed 0 becomes 1013904223 and gives 60 as the first byte. The same seed
    // gives the same bytes on each call.
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    return bytes;
}

// Uses lstat, so a symbolic link reports its own type and not that of its target; the checks that
// a link survived depend on this. A missing path gives 0, which matches no file type.
mode_t fileMode(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Runs body in a child process, which ends with exit code 0 unless body returns false; waits for it
// and gives its wait status.
template <typename Body>
int inChild(Body body) {
    const pid_t child = fork();
    // _exit keeps the child from returning into the test framework, from destroying the caller's
    // objects, such as its TempFolder, and from flushing output buffers copied from the parent.
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(OutputFiles, NewFilesGetTheUsualModeAndReplacedOnesKeepTheirs) {
    TempFolder folder;
    const std::string kept = folder.write("kept.bin", bytesOf("old"));
    // 0640 differs from the 0644 that a new file gets below, so a replacement that lost the old
    // mode would show.
    ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
    // The mask is fixed because the mode of a new file depends on it: 0666 without the bits of 022
    // is 0644. It belongs to the whole process, so the previous one is put back after the commit.
    const mode_t mask = umask(022);
    OutputSet set;
    std::string error;
    ASSERT_GE(addOutputFile(set, kept, bytesOf("new kept"), error), 0) << error;
    ASSERT_GE(addOutputFile(set, folder.path + "/fresh.bin", bytesOf("fresh"), error), 0) << error;
    // Nothing is visible under the targets' names before the commit.
    EXPECT_EQ(readFile(kept), "old");
    ASSERT_TRUE(commitOutputs(set, error)) << error;
    umask(mask);
    EXPECT_EQ(readFile(kept), "new kept");
    EXPECT_EQ(readFile(folder.path + "/fresh.bin"), "fresh");
    EXPECT_EQ(fileMode(kept) & 07777, 0640u);
    EXPECT_EQ(fileMode(folder.path + "/fresh.bin") & 07777, 0644u);
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"fresh.bin", "kept.bin"}));
}

TEST(OutputFiles, ADiscardedSetLeavesEverythingAsItWas) {
    TempFolder folder;
    const std::string old = folder.write("a.bin", bytesOf("old"));
    {
        OutputSet set;
        std::string error;
        ASSERT_GE(addOutputFile(set, old, bytesOf("new"), error), 0);
        // This output is opened but given no bytes, so the set is discarded with one output filled
        // and one still empty.
        ASSERT_GE(openOutput(set, folder.path + "/b.bin", error), 0);
        // Going out of scope uncommitted discards it.
    }
    EXPECT_EQ(readFile(old), "old");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"a.bin"}));
}

// A set of three files over three existing ones and a new one; whichever way the last output
// fails, every original stays byte for byte and nothing else is left in the folder.
TEST(OutputFiles, AFailedSetKeepsEveryOriginal) {
    enum Failure { FULL_DISK, FOLDER_APPEARS, NAME_TAKEN };
    struct Case {
        const char* what;
        Failure failure;
        const char* reason;
    } cases[] = {
        {"the disk fills up writing the last output", FULL_DISK, "File too large"},
        {"the last target turns into a folder before the commit", FOLDER_APPEARS, "Is a directory"},
        {"a file appears where a never-replace output goes", NAME_TAKEN, "File exists"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::vector<std::string> originals = {"one", "two", "three"};
        std::vector<std::string> paths;
        for (const std::string& name : originals) paths.push_back(folder.write(name + ".bin", bytesOf(name)));
        const std::string fresh = folder.path + "/fresh.bin", last = folder.path + "/last.bin";

        OutputSet set;
        std::string error, used;
        // The three replacements take places 0 to 2 in the set and fresh.bin takes 3, so the
        // output that fails is number 4, the value expected in set.failed. Seeding with i gives
        // each file its own bytes.
        for (size_t i = 0; i < paths.size(); ++i)
            ASSERT_GE(addOutputFile(set, paths[i], noise(1000, i), error), 0);
        ASSERT_GE(addOutputFile(set, fresh, noise(1000, 7), error), 0);
        bool done = true;
        if (c.failure == FULL_DISK) {
            // Stands in for a full disk: 256 KiB cannot fit under a limit of 64 KiB. The limit
            // lasts only for this block, and the failure comes while adding, so the commit below
            // is skipped.
            FileSizeLimit limit(64 * 1024);
            done = addOutputFile(set, last, noise(256 * 1024), error) >= 0;
            EXPECT_EQ(set.failed, 4);
        } else if (c.failure == FOLDER_APPEARS) {
            ASSERT_GE(addOutputFile(set, last, noise(1000), error), 0);
            // The folder is made after the output was accepted, so it is the commit that has to
            // meet it and leave the other four targets as they were.
            ASSERT_EQ(mkdir(last.c_str(), 0755), 0);
        } else {
            // last.bin is still free here, so the set claims that name. The file written next
            // takes it before the commit, which must then fail and not overwrite it or move on to
            // another name.
            ASSERT_GE(addUniqueOutputFile(set, last, noise(1000).data(), 1000, used, error), 0);
            ASSERT_TRUE(writeFile(last, bytesOf("not ours")));
        }
        if (done) {
            done = commitOutputs(set, error);
            EXPECT_EQ(set.failed, 4);
        }
        EXPECT_FALSE(done);
        EXPECT_EQ(error, c.reason);
        for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(readFile(paths[i]), originals[i]) << paths[i];
        std::vector<std::string> expected = {"one.bin", "three.bin", "two.bin"};
        // In these two cases the obstacle itself stays in the folder, and it sorts before one.bin.
        // fresh.bin is expected in no case, since a failed set must not leave its new files
        // either.
        if (c.failure != FULL_DISK) expected.insert(expected.begin(), "last.bin");
        EXPECT_EQ(namesIn(folder.path), expected);
        if (c.failure == NAME_TAKEN) {
            EXPECT_EQ(readFile(last), "not ours");
        }
    }
}

TEST(OutputFiles, TargetsThatCannotBeWrittenAreRefused) {
    TempFolder folder;
    const std::string plain = folder.write("plain", bytesOf("x"));
    ASSERT_EQ(mkdir((folder.path + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink((folder.path + "/nowhere").c_str(), (folder.path + "/dangling").c_str()), 0);
    const std::string readOnly = folder.write("readonly", bytesOf("keep"));
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    struct Case {
        std::string path;
        const char* reason;
        bool asRootToo;
    } cases[] = {
        {folder.path + "/folder", "Is a directory", true},
        {folder.path + "/missing/out.bin", "No such file or directory", true},
        {plain + "/out.bin", "Not a directory", true},
        {folder.path + "/dangling", "the symbolic link names no file", true},
        {folder.path + "/new/", "Not a directory", true},
        {"", "No such file or directory", true},
        {readOnly, "Permission denied", false}, // root may write any file, as with a plain open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Permission bits do not hold root back, so the read-only case would succeed there.
        if (!c.asRootToo && geteuid() == 0) continue;
        std::string error;
        EXPECT_FALSE(writeOutputFile(c.path, bytesOf("data"), error));
        EXPECT_EQ(error, c.reason);
    }
    // The list also shows that the dangling link was not written through, which would have made a
    // file called nowhere, and that the refusals left no temporaries.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"dangling", "folder", "plain", "readonly"}));
    EXPECT_EQ(readFile(readOnly), "keep");
    EXPECT_EQ(readFile(plain), "x");
}

TEST(OutputFiles, DevicesAreWrittenInPlace) {
    std::string error;
    EXPECT_TRUE(writeOutputFile("/dev/null", noise(100000), error)) << error;
    // Every write to /dev/full fails with ENOSPC, so this shows that an error from a write in
    // place is reported.
    EXPECT_FALSE(writeOutputFile("/dev/full", noise(100), error));
    EXPECT_EQ(error, "No space left on device");
    EXPECT_TRUE(S_ISCHR(fileMode("/dev/null")));

    // An ordinary user cannot rename files into /dev, so the checks above could pass just because
    // a replacement was impossible. In a folder of its own the node could be replaced, and only a
    // write in place keeps it.
    if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
    TempFolder folder;
    const std::string node = folder.path + "/null";
    ASSERT_EQ(mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_TRUE(writeOutputFile(node, noise(1000), error)) << error;
    EXPECT_TRUE(S_ISCHR(fileMode(node))) << "the device node was replaced";
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"null"}));
}

TEST(OutputFiles, AFifoIsWrittenInPlace) {
    TempFolder folder;
    const std::string fifo = folder.path + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<uint8_t> data = noise(300000); // more than a pipe holds
    std::string received;
    // Opening a FIFO for writing waits for a reader, and a write larger than the pipe waits until
    // data is taken out, so the reader has to run at the same time or the test would hang.
    std::thread reader([&] { received = readFile(fifo); });
    std::string error;
    EXPECT_TRUE(writeOutputFile(fifo, data, error)) << error;
    // The reader thread fills received, so it must have ended before the string is compared.
    reader.join();
    // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes of noise.
    EXPECT_TRUE(received == std::string(data.begin(), data.end()));
    EXPECT_TRUE(S_ISFIFO(fileMode(fifo)));
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"fifo"}));
}

// /dev/stdout is the program's own standard output, wherever it goes: a file the shell opened for
// appending is appended to, not replaced.
TEST(OutputFiles, StandardOutputIsTheProgramsOwn) {
    TempFolder folder;
    const std::string log = folder.write("log.txt", bytesOf("before\n"));
    // Done in a child because dup2 takes over descriptor 1, which the test framework prints to in
    // this process.
    const int status = inChild([&] {
        // With O_APPEND each write goes to the end of the file. Without it the new text would
        // start at offset 0 and cover the old line.
        const int fd = open(log.c_str(), O_WRONLY | O_APPEND);
        if (fd < 0 || dup2(fd, 1) < 0) return false;
        std::string error;
        return writeOutputFile("/dev/stdout", bytesOf("written\n"), error);
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(log), "before\nwritten\n");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"log.txt"}));
}

TEST(OutputFiles, ALinkAtTheTargetIsFollowedAndStays) {
    TempFolder folder;
    // The target lies in another folder than the link, so the two lists below show that no
    // temporary stays beside either of them.
    ASSERT_EQ(mkdir((folder.path + "/real").c_str(), 0755), 0);
    const std::string target = folder.write("real/target.bin", bytesOf("old"));
    const std::string link = folder.path + "/link.bin";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    std::string error;
    ASSERT_TRUE(writeOutputFile(link, bytesOf("new"), error)) << error;
    EXPECT_TRUE(S_ISLNK(fileMode(link)));
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"link.bin", "real"}));
    EXPECT_EQ(namesIn(folder.path + "/real"), (std::vector<std::string>{"target.bin"}));
}

// The random part of temporary names made to repeat: 0 gives "AAAAAA", 1 "BAAAAA", ...
uint64_t nextName = 0;
// Gives the value before the increment, so after a test nextName equals the number of names asked
// for.
uint64_t countingNames() {
    return nextName++;
}

TEST(OutputFiles, ALinkPlantedAtATemporaryNameIsNeverFollowed) {
    TempFolder folder;
    const std::string victim = folder.write("victim", bytesOf("precious"));
    // This is the first name the writer will try for out.bin: a dot, the target's name, a dash and
    // the six characters that stand for 0.
    const std::string planted = folder.path + "/.out.bin-AAAAAA";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    uint64_t (*saved)() = outputNameRandom;
    outputNameRandom = countingNames;
    nextName = 0;
    std::string error;
    const bool written = writeOutputFile(folder.path + "/out.bin", bytesOf("data"), error);
    // Restored before the assertion, which would leave the test at once on failure and let later
    // tests run with counted names.
    outputNameRandom = saved;
    ASSERT_TRUE(written) << error;
    // Value 0 gives the planted name, which is taken, and value 1 gives a free one, so two calls
    // are enough. out.bin did not exist, so the commit has no original to keep and asks for no
    // further name.
    EXPECT_EQ(nextName, 2u) << "the planted name was not skipped";
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(readFile(folder.path + "/out.bin"), "data");
    EXPECT_TRUE(S_ISLNK(fileMode(planted)));
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{".out.bin-AAAAAA", "out.bin", "victim"}));
}

// A signal while the set is being written ends the program with that signal; its temporaries go
// and the file it was replacing stays.
TEST(OutputFiles, ASignalMidwayRemovesTheTemporaries) {
    const std::vector<int> signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
    for (int signalNumber : signals) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempFolder folder;
        const std::string old = folder.write("out.bin", bytesOf("old"));
        // The child sends one byte through this pipe when its three outputs are open. Without it
        // the signal could arrive before there is a temporary to remove.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            // SIGQUIT dumps core by default; a limit of zero keeps the test from leaving a core
            // file.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            OutputSet set;
            std::string error;
            if (addOutputFile(set, old, noise(5000), error) < 0 ||
                addOutputFile(set, folder.path + "/other.bin", noise(5000), error) < 0 ||
                openOutput(set, folder.path + "/third.bin", error) < 0)
                _exit(1);
            (void)!write(ready[1], "r", 1);
            // Keeps the set alive and uncommitted until the signal ends the process. The child
            // must not run on into the parent's part of the loop.
            for (;;) pause();
        }
        // With its own copy of the write end closed, the parent reads end of file if the child
        // exits early, and the assertion fails instead of the read waiting forever.
        close(ready[1]);
        char byte = 0;
        ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the child could not open its outputs";
        close(ready[0]);
        ASSERT_EQ(namesIn(folder.path).size(), 4u) << "three temporaries beside the original";
        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The process must be ended by the signal itself. A handler that cleaned up and then
        // called exit would fail here, and a shell or parent could not tell that the program was
        // interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber) << "status " << status;
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"out.bin"}));
        EXPECT_EQ(readFile(old), "old");
    }
}

// A name source that sends SIGTERM to the process on its fifth call: the writer makes three
// temporaries, then, committing, keeps the first original, renames the first output and asks for a
// name to keep the second original.
uint64_t signallingNames() {
    // The increment comes first, so the fifth call raises the signal. In a process with one thread
    // raise delivers it before returning unless it is held back, and then the child would end here
    // with a.bin replaced and the other two still old.
    if (++nextName == 5) raise(SIGTERM);
    return nextName;
}

// A signal that comes while a set is being renamed waits until the set is complete: the program
// then ends with it, and no half-replaced set is left.
TEST(OutputFiles, ASignalDuringTheCommitWaitsForItsEnd) {
    TempFolder folder;
    const std::vector<std::string> names = {"a.bin", "b.bin", "c.bin"};
    for (const std::string& name : names) folder.write(name, bytesOf("old"));
    const int status = inChild([&] {
        // Changes only the child's copy of the pointer, so nothing needs restoring in the parent.
        outputNameRandom = signallingNames;
        nextName = 0;
        OutputSet set;
        std::string error;
        for (const std::string& name : names)
            if (addOutputFile(set, folder.path + "/" + name, bytesOf("new"), error) < 0) return false;
        commitOutputs(set, error);
        return false; // not reached: the signal ends the program
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    // Finding new bytes in all three files shows that the commit went on after the signal, which
    // came when only the first output was in place.
    for (const std::string& name : names) EXPECT_EQ(readFile(folder.path + "/" + name), "new") << name;
    EXPECT_EQ(namesIn(folder.path), names);
}

// With the default action of SIGXFSZ, a write past the file size limit ends the program with it;
// the temporary goes too.
TEST(OutputFiles, TheFileSizeSignalRemovesTheTemporaries) {
    TempFolder folder;
    const std::string old = folder.write("out.bin", bytesOf("old"));
    const int status = inChild([&] {
        // Only the soft limit is lowered, to 64 KiB, and the 1 MiB written below goes past it. The
        // limits are set in the child and vanish with it. SIGXFSZ dumps core by default, hence the
        // zero core limit.
        const rlimit noCore{0, 0}, small{64 * 1024, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &small);
        std::string error;
        return writeOutputFile(old, noise(1 << 20), error);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"out.bin"}));
    EXPECT_EQ(readFile(old), "old");
}

// Names near the 255-byte limit: the temporary and the kept original are cut to fit.
TEST(OutputFiles, NamesUpToTheLongestFileNameWork) {
    TempFolder folder;
    // A temporary name adds a dot, a dash and six characters. At 250 bytes the target's name is
    // valid but 250 + 8 = 258 is over the limit, so it must already be cut; 255 is the longest
    // name itself.
    for (size_t length : {250u, 255u}) {
        SCOPED_TRACE(length);
        // Two-byte characters, so that cutting must not split one.
        std::string name;
        while (name.size() + 2 <= length - 4) name += "\xc3\xa9";
        // Fills the byte that a two-byte character cannot: for 255 the loop stops at 250 of 251
        // bytes and one x is added, while for 250 it reaches 246 exactly and none is.
        name += std::string(length - 4 - name.size(), 'x') + ".bin";
        ASSERT_EQ(name.size(), length);
        const std::string path = folder.path + "/" + name;
        std::string error;
        ASSERT_TRUE(writeOutputFile(path, bytesOf("first"), error)) << error;
        OutputSet set; // two outputs, so that the first original is kept while the second goes in
        ASSERT_GE(addOutputFile(set, path, bytesOf("second"), error), 0) << error;
        ASSERT_GE(addOutputFile(set, folder.path + "/other", bytesOf("x"), error), 0) << error;
        ASSERT_TRUE(commitOutputs(set, error)) << error;
        EXPECT_EQ(readFile(path), "second");
    }
    // Both rounds share the folder: two long names and one file called other, which the second
    // round replaces.
    EXPECT_EQ(namesIn(folder.path).size(), 3u);
}

TEST(OutputFiles, UniqueOutputsNeverReplaceADifferentFile) {
    struct Existing {
        std::string name, content; // content "/" makes a folder, "@" a link to "sky.jpg"
    };
    struct Case {
        const char* what;
        std::vector<Existing> existing;
        std::string expected;
        bool written;
    } cases[] = {
        {"a free name", {}, "sky.jpg", true},
        {"the same bytes are there", {{"sky.jpg", "SKY"}}, "sky.jpg", false},
        {"other bytes are there", {{"sky.jpg", "other"}}, "sky-2.jpg", true},
        {"other bytes twice, then the same",
         {{"sky.jpg", "a"}, {"sky-2.jpg", "b"}, {"sky-3.jpg", "SKY"}},
         "sky-3.jpg",
         false},
        {"a folder and a link are in the way", {{"sky.jpg", "/"}, {"sky-2.jpg", "@"}}, "sky-3.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        for (const Existing& e : c.existing) {
            const std::string path = folder.path + "/" + e.name;
            // Existing entries are made in the order listed. The link's target is relative, so it
            // leads to the sky.jpg beside it, which in that case is a folder.
            if (e.content == "/")
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            else if (e.content == "@")
                ASSERT_EQ(symlink("sky.jpg", path.c_str()), 0);
            else
                folder.write(e.name, bytesOf(e.content));
        }
        const std::vector<std::string> before = namesIn(folder.path);
        OutputSet set;
        std::string used, error;
        const std::vector<uint8_t> sky = bytesOf("SKY");
        // The result is not negative even when nothing needs writing. With a, b and SKY under the
        // first three names, the first two differ and the third holds the same bytes, so used
        // becomes sky-3.jpg and the commit adds no file.
        ASSERT_GE(addUniqueOutputFile(set, folder.path + "/sky.jpg", sky.data(), sky.size(), used, error), 0)
            << error;
        EXPECT_EQ(used, folder.path + "/" + c.expected);
        ASSERT_TRUE(commitOutputs(set, error)) << error;
        EXPECT_EQ(readFile(folder.path + "/" + c.expected), "SKY");
        for (const Existing& e : c.existing) {
            if (e.content.size() > 1) {
                EXPECT_EQ(readFile(folder.path + "/" + e.name), e.content);
            }
        }
        // One more name when the bytes went to a free name and none when an existing file was
        // reused; a leftover temporary would break the count either way.
        EXPECT_EQ(namesIn(folder.path).size(), before.size() + (c.written ? 1 : 0));
    }
}

TEST(OutputFiles, UniqueOutputsOfOneSetShareOrSplitNames) {
    TempFolder folder;
    OutputSet set;
    std::string used, error;
    const std::string tex = folder.path + "/tex/";
    ASSERT_EQ(mkdir(tex.c_str(), 0755), 0);
    const int first = addUniqueOutputFile(set, tex + "sky.jpg", "A", 1, used, error);
    EXPECT_EQ(used, tex + "sky.jpg");
    // Nothing is committed yet, so sky.jpg is not on disk. The clash has to be found among the
    // outputs already in the set, where the same name holds A and not B.
    const int second = addUniqueOutputFile(set, tex + "sky.jpg", "B", 1, used, error);
    EXPECT_EQ(used, tex + "sky-2.jpg");
    // The doubled slash makes the path differ as text though it leads to the same file. The bytes
    // match too, so the call gives back the first output's number and adds nothing.
    const int again = addUniqueOutputFile(set, folder.path + "//tex/sky.jpg", "A", 1, used, error);
    EXPECT_EQ(used, folder.path + "//tex/sky.jpg") << "the name keeps the caller's form";
    EXPECT_EQ(again, first);
    EXPECT_NE(second, first);
    ASSERT_TRUE(commitOutputs(set, error)) << error;
    EXPECT_EQ(readFile(tex + "sky.jpg"), "A");
    EXPECT_EQ(readFile(tex + "sky-2.jpg"), "B");
    EXPECT_EQ(namesIn(tex), (std::vector<std::string>{"sky-2.jpg", "sky.jpg"}));
}

TEST(OutputFiles, FoldersAreMadeWhenMissing) {
    TempFolder folder;
    const std::string plain = folder.write("plain", bytesOf("x"));
    // The link leads back to the folder itself, so making linked/e must make e directly in the
    // folder, which the last check looks for.
    ASSERT_EQ(symlink(folder.path.c_str(), (folder.path + "/linked").c_str()), 0);
    struct Case {
        std::string path;
        const char* reason; // "" when it is made
    } cases[] = {
        {folder.path + "/a/b/c", ""},
        {folder.path + "/a/b/c/", ""},
        {folder.path + "//a//d", ""},
        {folder.path + "/linked/e", ""},
        {folder.path, ""},
        {plain, "Not a directory"},
        {plain + "/below", "Not a directory"},
        {"", "No such file or directory"},
    };
    // The cases build on each other in one folder: the second finds a/b/c already made, and the
    // third adds d beside b in the existing a.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        // A case without a reason expects success, and error must then stay empty as well.
        EXPECT_EQ(makeOutputFolder(c.path, error), !*c.reason);
        EXPECT_EQ(error, c.reason);
    }
    struct stat info {};
    EXPECT_EQ(stat((folder.path + "/a/b/c").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(stat((folder.path + "/e").c_str(), &info), 0);
}

} // namespace
