// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX descriptor calls a file held open for a long time uses (a log: opened, read at an
// offset, locked, appended to, flushed, cut back), under one name on both systems. On POSIX they
// are the system's own; on Windows the same calls over the C library's descriptors, with the
// name taken as UTF-8, the locks as LockFileEx on a byte past any end (so that they keep no
// reader out), the flush as FlushFileBuffers.
#pragma once

#ifdef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

// What Windows descriptors do not know, asked for as nothing: they are not inherited unless
// asked, have no controlling terminal and never block on open.
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef F_SETFL
#define F_SETFL 4
#endif
#define LOCK_SH 1
#define LOCK_EX 2
#define LOCK_NB 4
#define LOCK_UN 8

namespace vessaro::os::posix {

int open(const char* path, int flags, int mode = 0666);
long pread(int fd, void* buffer, std::size_t count, long long offset);
long write(int fd, const void* buffer, std::size_t count);
int close(int fd);
int fstat(int fd, struct stat* status);
int fcntl(int fd, int command, int value);
int flock(int fd, int operation);
int fsync(int fd);
int ftruncate(int fd, long long length);

} // namespace vessaro::os::posix
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vessaro::os::posix {

using ::close;
using ::fcntl;
using ::flock;
using ::fstat;
using ::fsync;
using ::ftruncate;
using ::open;
using ::pread;
using ::write;

} // namespace vessaro::os::posix
#endif
