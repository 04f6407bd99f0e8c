// What the pieces of the file layer share, for them alone: each step of a
// file's life (open, write, flush, close, rename, remove) with the fault seam
// counting it, the names of a path, and links followed to their final file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/io_errors.h"

namespace platform::internal {

// The fault seam as the steps meet it (file_faults.cpp). FaultFor counts the
// step and answers the errno it is to fail with, or 0.
int FaultFor(FileStep step);
void Trace(std::string_view what, const std::string& path, const std::string& to = {});
void AfterRename();

IoResult Fail(int error, FileStep step, int file = 0);

bool Exists(const std::string& path);
std::string BaseName(const std::string& path);
std::string DirectoryOf(const std::string& path);
// Whether a name holds a NUL, which would cut it short where the system reads it.
bool HoldsControlByte(const std::string& path);

int CloseFile(int fd);
int WriteAll(int fd, std::string_view bytes);
// The pieces one after another, in as few system calls as they allow.
int WriteAll(int fd, std::span<const std::string_view> pieces);
std::size_t SizeOf(std::span<const std::string_view> pieces);
int Flush(int fd);
void FlushDirectory(const std::string& dir);
// One read(2), retried when a signal interrupts it.
ssize_t ReadSome(int fd, char* buffer, std::size_t size);
// The same at an offset, pread(2), leaving the descriptor's own offset.
ssize_t ReadSomeAt(int fd, char* buffer, std::size_t size, unsigned long long offset);

// How a file is opened for writing.
enum class Creation {
    Replace,    // create or truncate whatever is there (a name the user gave)
    Exclusive,  // a new name of our own: never an existing file, never a link
};

bool TakesOutput(const struct stat& st);
int OpenForWriting(const std::string& path, Creation how, int mode);
IoResult WriteFile(const std::string& path, std::string_view bytes, bool flush, int file,
                   int keepMode = -1, Creation how = Creation::Replace);
// WriteFile in two halves, for files that are written together and flushed
// together: WriteOpenFile creates and writes the file and leaves it open in
// fd (on a failure it is closed again, fd -1); FlushAndClose flushes it when
// asked and closes it, closing it on a failure too.
IoResult WriteOpenFile(const std::string& path, std::span<const std::string_view> pieces, int file,
                       int keepMode, Creation how, int& fd);
IoResult FlushAndClose(int fd, bool flush, int file);
// Flushes count files (at most 3) at once, each from a thread of its own
// with every signal held back, and answers each one's errno (or 0) in
// errors: the file system's journal takes all of them in one commit where
// one flush after another would each wait for a commit, or for a flush of
// the disk's cache, of its own. Without a thread to be had, one after another.
void FlushTogether(const int* fd, int count, int* errors);
// Starts the disk's writing of a file just written, without waiting for it:
// the flushes of several files that follow find their bytes on the way, and
// one commit of the file system's journal can serve them all.
void StartFlush(int fd);
int RenameFile(const std::string& from, const std::string& to);
int RemoveFile(const std::string& path);

// The permission of a regular file that a new one replaces, or -1.
int ModeToKeep(const std::string& target);
bool MayReplace(const std::string& target, const struct stat& st);
int FollowLinks(const std::string& path, std::string& final);

}  // namespace platform::internal
