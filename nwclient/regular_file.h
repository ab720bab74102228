// Files that nwclient reads to their end (a tree file, a password file),
// opened only where they are regular files: a FIFO that no one writes, or a
// pipe, would hold the run for ever, and a device may never end.
#pragma once

#include <cstdio>
#include <string>

// Opens `path` for reading, without waiting on it, and keeps it only if it
// is a regular file (on Windows, a file on a disk). Its descriptor, in
// binary mode; -1 after `problem` says why: "cannot open: " and the
// system's reason, or "not a regular file".
int OpenRegularFile(const char* path, std::string& problem);

// The same as a stream ("rb"); none after `problem` says why.
std::FILE* OpenRegularFileStream(const char* path, std::string& problem);
