// Opening the files the program is given by name: only regular files are read, so a FIFO or a
// device named by mistake is refused at once instead of blocking. Depends on nothing.
#pragma once

#include <sys/stat.h>

// Opens path read-only as a regular file. The open itself does not wait (a FIFO without a writer,
// a device); the descriptor returned reads blocking as usual and is closed with close(). -1 on
// failure with errno set: open's error, EISDIR for a folder, or EINVAL for anything else that is not
// a regular file (a FIFO, a device, a socket). info, when given, receives the file's status.
int openRegularFile(const char* path, struct stat* info = nullptr);
