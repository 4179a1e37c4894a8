// Output files of the tools: every file a run writes goes through here, so that a failed or
// interrupted run never loses or clobbers a file the user had. No dependencies beyond POSIX.
//
// The outputs of one run form a set. Each is written under a hidden temporary name beside its
// target (".NAME-XXXXXX", cut to fit the 255-byte name limit, made with O_CREAT | O_EXCL |
// O_NOFOLLOW, so a link planted there is never followed), with the permissions a plain open
// would give (the umask for a new file, the old file's mode and owner for a replaced one).
// commitOutputs renames them over their targets only once every output was written and closed
// without error; a file that is replaced is flushed to the disk first (fsync), so that not even a
// crash can leave an empty file where the user's was. If renaming output k fails, the outputs
// renamed before it are undone: the originals, kept under hidden names (hard links) until the
// commit ends, come back, and new files go again. On any failure the temporaries go.
//
// SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE and SIGXFSZ: while their action is the default one
// when the first output opens, a handler is installed that removes every temporary of the
// process (a fixed table of names, unlink only) and re-raises the signal with its default action,
// so the tool ends with the usual status. A signal that arrives while a set is being committed
// waits until the commit is over: a set is replaced whole or not at all. A tool with handlers of
// its own calls removeOutputTemporaries from them.
//
// What a target name can be:
//   - missing: a new file; its folder must exist (makeOutputFolder makes folders);
//   - a regular file: replaced;
//   - a symbolic link: the file it names is replaced and the link stays (a link that names no
//     file is refused);
//   - a character or block device, a FIFO, /dev/stdout, /dev/stderr, /dev/fd/N: written in place
//     as cp does (standard output and error through the program's own descriptors), the writes
//     checked; such an output cannot be taken back if another output of its set fails;
//   - a folder: refused ("Is a directory").
//
// Any call that fails discards its whole set (the temporaries go, the targets stay), so a tool
// only reports the error. Errors are the reason alone ("No space left on device"), without the file
// name: tools print `tool: FILE: REASON`, FILE being the name given (set.failed tells which output
// of the set failed).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One file of a set. Fields are the writer's; callers read name and usedName only.
struct OutputFile {
    std::string name;       // the name as the caller gave it
    int folder = -1;        // descriptor of the folder it is written in (owned by the set); -1 when direct
    std::string fileName;   // the target's name in that folder (the file a link names, for a link)
    std::string temporary;  // the hidden temporary's name in that folder; empty when none
    int fd = -1;            // open while the output is written
    int slot = -1;          // entry in the signal handler's table, -1 when none
    bool direct = false;    // a device, a FIFO or a standard stream: written in place
    bool replaces = false;  // a file was there when the output opened: flushed to the disk before the rename
    bool noReplace = false; // renamed only where no file is (addUniqueOutputFile)
    bool unchanged = false; // the target already holds these bytes: nothing is written
    uint64_t size = 0;      // bytes written so far
    int errorNumber = 0;    // errno of the first failure, 0 while none
};

// The outputs of one run. A set that is neither committed nor discarded when it goes out of scope
// is discarded then.
struct OutputSet {
    std::vector<OutputFile> files;
    std::vector<int> folders; // descriptors of the folders the files are written in
    int failed = -1;          // after a failed call: the index of the output it failed on, else -1
    bool done = false;        // committed or discarded: the set takes no more outputs
    OutputSet() = default;
    ~OutputSet();
    OutputSet(const OutputSet&) = delete;
    OutputSet& operator=(const OutputSet&) = delete;
};

// Adds the output `name` to the set and opens it for writing. Returns its index, or -1 with the
// reason in error (the target is a folder, a link to nothing, its folder is missing, ...).
int openOutput(OutputSet& set, const std::string& name, std::string& error);

// Appends size bytes to output `index`. False once any write of this output has failed; the
// first failure's reason is given by closeOutput or commitOutputs.
bool writeOutput(OutputSet& set, int index, const void* data, size_t size);

// Ends the writing of output `index`: every write and the close checked (and the flush to the
// disk when it replaces a file). False with the reason in error. commitOutputs closes what is
// still open; closing early keeps the number of open descriptors small in large sets.
bool closeOutput(OutputSet& set, int index, std::string& error);

// openOutput, writeOutput and closeOutput of a whole file in memory. Returns the index or -1.
int addOutputFile(OutputSet& set, const std::string& name, const void* data, size_t size, std::string& error);
inline int addOutputFile(OutputSet& set, const std::string& name, const std::vector<uint8_t>& bytes,
                         std::string& error) {
    return addOutputFile(set, name, bytes.data(), bytes.size(), error);
}

// Adds a whole file that never replaces a different one: `name` unless a file with other bytes
// (or anything that is not a regular file) is there, else NAME-2, NAME-3, ... before the
// extension ("sky.jpg", "sky-2.jpg"): the first name where no file is, or the first one whose file
// already holds exactly these bytes, in which case nothing is written. Names taken by earlier
// outputs of the set count the same way. usedName receives the name chosen, in the form of `name`
// (the same folder part). At commit the file is renamed only where still no file is; one that
// appeared meanwhile fails the commit ("File exists"). Returns the index or -1.
int addUniqueOutputFile(OutputSet& set, const std::string& name, const void* data, size_t size,
                        std::string& usedName, std::string& error);

// Renames every output of the set over its target, as a whole: on failure the targets are as they
// were before and error holds the reason (set.failed says which output). Every output not closed
// yet is closed first. The set is done afterwards, whatever the result.
bool commitOutputs(OutputSet& set, std::string& error);

// Removes the set's temporaries; every target stays as it was (outputs written in place keep what
// they received). The set is done afterwards.
void discardOutputs(OutputSet& set);

// One whole file as a set of its own: written, then renamed over `name`.
bool writeOutputFile(const std::string& name, const void* data, size_t size, std::string& error);
inline bool writeOutputFile(const std::string& name, const std::vector<uint8_t>& bytes, std::string& error) {
    return writeOutputFile(name, bytes.data(), bytes.size(), error);
}

// Makes the folder `path` and the folders above it that are missing, as mkdir -p does (the usual
// permissions, the umask respected). True when it exists as a folder afterwards (a link to a folder
// counts); false with the reason in error when it cannot be made or something else is in the way
// ("Not a directory").
bool makeOutputFolder(const std::string& path, std::string& error);

// Removes the temporaries of every set of this process that is not being committed. Safe to call
// from a signal handler (the handler of a tool that handles the signals itself).
void removeOutputTemporaries();

// Where the random part of temporary names comes from (getrandom by default). Tests set a
// function of their own to plant files at the names the writer will try.
extern uint64_t (*outputNameRandom)();
