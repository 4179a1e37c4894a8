// Opening the files the program is given by name: only regular files are read, so a FIFO or a
// device named by mistake is refused at once instead of blocking. Depends on nothing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <vector>

// Opens path read-only as a regular file. The open itself does not wait (a FIFO without a writer,
// a device); the descriptor returned reads blocking as usual and is closed with close(). -1 on
// failure with errno set: open's error, EISDIR for a folder, or EINVAL for anything else that is not
// a regular file (a FIFO, a device, a socket). info, when given, receives the file's status.
int openRegularFile(const char* path, struct stat* info = nullptr);

// Reads the regular file at path (opened as openRegularFile opens it) from byte offset to its end
// into bytes. Returns 0, or an errno value: openRegularFile's, EFBIG when more than maxBytes follow
// offset, ENOMEM when memory for them runs out, EIO when the file ends early (it shrank while being
// read) or read's own error. An offset at or past the end gives no bytes.
int readRegularFile(const char* path, uint64_t offset, uint64_t maxBytes, std::vector<uint8_t>& bytes);
