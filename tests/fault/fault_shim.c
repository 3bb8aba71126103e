// SPDX-License-Identifier: Apache-2.0
// A library for tests only, preloaded into the dynamically linked program
// (LD_PRELOAD), that makes one chosen C library call fail with a chosen errno.
// It is steered by the environment:
//
//   FAULT_CALL   the call to fail: read, write, open, link (also linkat), getcwd,
//                readdir, readlink (which the program uses only on /proc/self/exe),
//                poll or malloc (libcrypto's allocations and operator new's;
//                not under AddressSanitizer)
//   FAULT_ERRNO  the error: a name from kErrnoNames (EIO, EINTR, ...) or a number
//   FAULT_NTH    fail the Nth counted call only (the first call is 1)
//   FAULT_EVERY  fail every Nth counted call instead (2: the 2nd, 4th, ...), so
//                that a call retried after EINTR goes through the next time
//   FAULT_FD     for read and write: count only calls on this descriptor, or
//                with "files" on any but the three standard ones (the number
//                a file gets depends on what the program inherited)
//   FAULT_LOG    a file that receives, at exit, the number of calls made to fail
//                (and of /proc/self/stat opens served by FAULT_ZERO_CODE_RANGE)
//   FAULT_HOOK   a shell command run just before the chosen call, which then
//                goes through instead of failing: a test's way to change the
//                file system at an exact point of the run ("link" with
//                FAULT_NTH=1: after the directory is opened, before any link)
//   FAULT_OUTSIDE_ONCE  when set, a call made while pthread_once runs an
//                initialiser is neither counted nor failed: from 3.2 on,
//                libcrypto reports a failed allocation in its own start-up
//                through that very start-up, which then waits for itself
//   FAULT_ZERO_CODE_RANGE  when set, opening /proc/self/stat gives a copy whose
//                code-range fields (26 and 27) are 0, as an emulator shows them;
//                this is apart from FAULT_CALL, and the two may be combined
//
// Each name is intercepted in every spelling that glibc's headers may turn
// it into (fortified, 64-bit), and the real function is found with
// dlsym(RTLD_NEXT). The program is single-threaded, so plain counters do.
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
// For pthread_once, which the sanitizer builds (those analysed) leave out.
#include <pthread.h>  // IWYU pragma: keep
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
// include-what-you-use names inner headers for memfd_create and the
// system call numbers; these are the headers documented for them.
#include <sys/mman.h>     // IWYU pragma: keep
#include <sys/syscall.h>  // IWYU pragma: keep
#include <unistd.h>
// IWYU pragma: no_include <bits/mman-shared.h>
// IWYU pragma: no_include <syscall.h>

enum FaultCall { kNone, kRead, kWrite, kOpen, kLink, kGetcwd, kReaddir, kReadlink, kPoll, kMalloc };
enum { kAnyFd = -1, kFileFd = -2 };

static struct {
  int loaded;
  enum FaultCall call;
  int err;
  long nth;
  long every;
  int fd;  // kAnyFd, kFileFd, or the one descriptor counted
  long count;
  long failed;
  const char* hook;
  int zero_code_range;
  int outside_once;
  int once_depth;  // initialisers that pthread_once is running
} config;

static const struct {
  const char* name;
  int value;
} kErrnoNames[] = {
    {"EIO", EIO},
    {"EINTR", EINTR},
    {"ENOSPC", ENOSPC},
    {"EACCES", EACCES},
    {"EPERM", EPERM},
    {"EEXIST", EEXIST},
    {"EXDEV", EXDEV},
    {"EMFILE", EMFILE},
    {"ENOENT", ENOENT},
    {"ERANGE", ERANGE},
    {"EPIPE", EPIPE},
    {"ENOMEM", ENOMEM},
    {"EAGAIN", EAGAIN},
    {"ENFILE", ENFILE},
    {"EINVAL", EINVAL},
    {"ENOBUFS", ENOBUFS},
    {"ENAMETOOLONG", ENAMETOOLONG},
};

static long Number(const char* text) { return strtol(text, NULL, 10); }

static int ParseErrno(const char* text) {
  for (size_t i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
    if (strcmp(text, kErrnoNames[i].name) == 0) return kErrnoNames[i].value;
  }
  return (int)Number(text);
}

static void LoadConfig(void) {
  static const char* const kNames[] = {"",       "read",    "write",    "open", "link",
                                       "getcwd", "readdir", "readlink", "poll", "malloc"};
  config.loaded = 1;
  config.fd = kAnyFd;
  config.zero_code_range = getenv("FAULT_ZERO_CODE_RANGE") != NULL;
  config.outside_once = getenv("FAULT_OUTSIDE_ONCE") != NULL;
  const char* call = getenv("FAULT_CALL");
  if (call == NULL) return;
  for (int i = kRead; i <= kMalloc; ++i) {
    if (strcmp(call, kNames[i]) == 0) config.call = (enum FaultCall)i;
  }
  const char* err = getenv("FAULT_ERRNO");
  config.err = err != NULL ? ParseErrno(err) : EIO;
  const char* nth = getenv("FAULT_NTH");
  config.nth = nth != NULL ? Number(nth) : 0;
  const char* every = getenv("FAULT_EVERY");
  config.every = every != NULL ? Number(every) : 0;
  const char* fd = getenv("FAULT_FD");
  if (fd != NULL) config.fd = strcmp(fd, "files") == 0 ? kFileFd : (int)Number(fd);
  config.hook = getenv("FAULT_HOOK");
}

// Runs the hook command without this library, so that its own calls are
// neither counted nor failed.
static void RunHook(void) {
  const int saved = errno;
  unsetenv("LD_PRELOAD");
  // The command is the test's own, from its environment: running it through
  // the shell is the point.
  // NOLINTNEXTLINE(cert-env33-c)
  if (system(config.hook) != 0) abort();
  errno = saved;
}

// Whether a call on descriptor `fd` (-1 for calls that take none) counts.
static int CountsDescriptor(int fd) {
  if (fd < 0 || config.fd == kAnyFd) return 1;
  if (config.fd == kFileFd) return fd > STDERR_FILENO;
  return fd == config.fd;
}

// Counts this call if it is the chosen one and says whether it must fail; on
// failure errno is already set.
static int ShouldFail(enum FaultCall call, int fd) {
  if (!config.loaded) LoadConfig();
  if (call != config.call || !CountsDescriptor(fd)) return 0;
  if (config.outside_once && config.once_depth > 0) return 0;
  const long n = ++config.count;
  const int fail = config.every > 0 ? n % config.every == 0 : n == config.nth;
  if (fail && config.hook != NULL) {
    RunHook();
    return 0;
  }
  if (fail) {
    errno = config.err;
    ++config.failed;
  }
  return fail;
}

// Tells the test how many failures were injected, so that a test which
// expects no visible change can tell "handled" from "never intercepted".
__attribute__((destructor)) static void WriteLog(void) {
  const char* path = getenv("FAULT_LOG");
  if (path == NULL) return;
  config.call = kNone;  // fopen allocates
  FILE* log = fopen(path, "w");
  if (log == NULL) return;
  (void)fprintf(log, "%ld\n", config.failed);
  (void)fclose(log);
}

// A copy of /proc/self/stat, in memory, with fields 26 and 27 (the kernel's
// code range) replaced by 0; -1 when that fails. The real file is read by
// system calls, which the shim neither counts nor fails.
static int StatWithoutCodeRange(void) {
  char text[4096];
  const int in = (int)syscall(SYS_openat, AT_FDCWD, "/proc/self/stat", O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  size_t size = 0;
  for (long n;
       size < sizeof text && (n = syscall(SYS_read, in, text + size, sizeof text - size)) > 0;)
    size += (size_t)n;
  (void)syscall(SYS_close, in);
  // The command name, field 2, is in parentheses and may hold anything.
  const char* paren = memrchr(text, ')', size);
  if (paren == NULL) return -1;
  char copy[sizeof text + 2];
  size_t out = (size_t)(paren - text) + 1;
  memcpy(copy, text, out);
  int field = 2;
  for (size_t i = out; i < size;) {
    const char c = text[i++];
    copy[out++] = c;
    if (c != ' ') continue;
    ++field;
    if (field != 26 && field != 27) continue;
    copy[out++] = '0';
    while (i < size && text[i] != ' ' && text[i] != '\n') ++i;
  }
  const int fd = memfd_create("stat", MFD_CLOEXEC);
  if (fd < 0) return -1;
  if (syscall(SYS_write, fd, copy, out) != (long)out || lseek(fd, 0, SEEK_SET) != 0) {
    (void)syscall(SYS_close, fd);
    return -1;
  }
  ++config.failed;
  return fd;
}

// Whether an open of `path` is served by StatWithoutCodeRange.
static int ServesStat(const char* path) {
  if (!config.loaded) LoadConfig();
  return config.zero_code_range && strcmp(path, "/proc/self/stat") == 0;
}

static void* Real(const char* name) {
  void* fn = dlsym(RTLD_NEXT, name);
  if (fn == NULL) abort();
  return fn;
}

// Defines `real`, the next definition of `function` (of type `type`) after
// this library's.
#define REAL_OF_TYPE(type, function) \
  static type* real = NULL;          \
  if (real == NULL) real = (type*)Real(#function)
#define REAL(function) REAL_OF_TYPE(__typeof__(function), function)

// The open calls' types, spelled out: glibc's fortified headers for clang
// overload these names, and an overloaded name has no one __typeof__.
typedef int OpenCall(const char* path, int flags, ...);
typedef int OpenatCall(int dir_fd, const char* path, int flags, ...);

ssize_t read(int fd, void* buf, size_t size) {
  REAL(read);
  return ShouldFail(kRead, fd) ? -1 : real(fd, buf, size);
}

ssize_t __read_chk(int fd, void* buf, size_t size, size_t buf_size) {
  REAL(__read_chk);
  return ShouldFail(kRead, fd) ? -1 : real(fd, buf, size, buf_size);
}

ssize_t write(int fd, const void* buf, size_t size) {
  REAL(write);
  return ShouldFail(kWrite, fd) ? -1 : real(fd, buf, size);
}

static mode_t ModeArgument(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define DEFINE_OPEN(function)                                                   \
  int function(const char* path, int flags, ...) {                              \
    REAL_OF_TYPE(OpenCall, function);                                           \
    va_list args;                                                               \
    va_start(args, flags);                                                      \
    const mode_t mode = ModeArgument(flags, args);                              \
    va_end(args);                                                               \
    if (ShouldFail(kOpen, -1)) return -1;                                       \
    return ServesStat(path) ? StatWithoutCodeRange() : real(path, flags, mode); \
  }
DEFINE_OPEN(open)
DEFINE_OPEN(open64)

#define DEFINE_OPENAT(function)                                                         \
  int function(int dir_fd, const char* path, int flags, ...) {                          \
    REAL_OF_TYPE(OpenatCall, function);                                                 \
    va_list args;                                                                       \
    va_start(args, flags);                                                              \
    const mode_t mode = ModeArgument(flags, args);                                      \
    va_end(args);                                                                       \
    if (ShouldFail(kOpen, -1)) return -1;                                               \
    return ServesStat(path) ? StatWithoutCodeRange() : real(dir_fd, path, flags, mode); \
  }
DEFINE_OPENAT(openat)
DEFINE_OPENAT(openat64)

// glibc's fortified entry points carry reserved names; they are what the
// program calls, so they are what must be intercepted.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __open_2(const char* path, int flags) {
  REAL(__open_2);
  if (ShouldFail(kOpen, -1)) return -1;
  return ServesStat(path) ? StatWithoutCodeRange() : real(path, flags);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __open64_2(const char* path, int flags) {
  REAL(__open64_2);
  if (ShouldFail(kOpen, -1)) return -1;
  return ServesStat(path) ? StatWithoutCodeRange() : real(path, flags);
}

// What clang's fortified openat calls.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __openat_2(int dir_fd, const char* path, int flags) {
  REAL(__openat_2);
  if (ShouldFail(kOpen, -1)) return -1;
  return ServesStat(path) ? StatWithoutCodeRange() : real(dir_fd, path, flags);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __openat64_2(int dir_fd, const char* path, int flags) {
  REAL(__openat64_2);
  if (ShouldFail(kOpen, -1)) return -1;
  return ServesStat(path) ? StatWithoutCodeRange() : real(dir_fd, path, flags);
}

int link(const char* from, const char* to) {
  REAL(link);
  return ShouldFail(kLink, -1) ? -1 : real(from, to);
}

int linkat(int from_dir, const char* from, int to_dir, const char* to, int flags) {
  REAL(linkat);
  return ShouldFail(kLink, -1) ? -1 : real(from_dir, from, to_dir, to, flags);
}

char* getcwd(char* buf, size_t size) {
  REAL(getcwd);
  return ShouldFail(kGetcwd, -1) ? NULL : real(buf, size);
}

char* __getcwd_chk(char* buf, size_t size, size_t buf_size) {
  REAL(__getcwd_chk);
  return ShouldFail(kGetcwd, -1) ? NULL : real(buf, size, buf_size);
}

struct dirent* readdir(DIR* dir) {
  REAL(readdir);
  return ShouldFail(kReaddir, -1) ? NULL : real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  REAL(readdir64);
  return ShouldFail(kReaddir, -1) ? NULL : real(dir);
}

ssize_t readlink(const char* path, char* buf, size_t size) {
  REAL(readlink);
  return ShouldFail(kReadlink, -1) ? -1 : real(path, buf, size);
}

ssize_t __readlink_chk(const char* path, char* buf, size_t size, size_t buf_size) {
  REAL(__readlink_chk);
  return ShouldFail(kReadlink, -1) ? -1 : real(path, buf, size, buf_size);
}

ssize_t readlinkat(int dir_fd, const char* path, char* buf, size_t size) {
  REAL(readlinkat);
  return ShouldFail(kReadlink, -1) ? -1 : real(dir_fd, path, buf, size);
}

ssize_t __readlinkat_chk(int dir_fd, const char* path, char* buf, size_t size, size_t buf_size) {
  REAL(__readlinkat_chk);
  return ShouldFail(kReadlink, -1) ? -1 : real(dir_fd, path, buf, size, buf_size);
}

// Under AddressSanitizer, whose allocator must serve every allocation,
// the build leaves malloc (and with it pthread_once) alone.
#if defined(FAULT_MALLOC)
// glibc's allocator under its own name: the real malloc without dlsym,
// which may allocate itself.
// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern void* __libc_malloc(size_t size);

void* malloc(size_t size) { return ShouldFail(kMalloc, -1) ? NULL : __libc_malloc(size); }

int pthread_once(pthread_once_t* once, void (*init)(void)) {
  REAL(pthread_once);
  ++config.once_depth;
  const int result = real(once, init);
  --config.once_depth;
  return result;
}
#endif

int poll(struct pollfd* fds, nfds_t count, int timeout) {
  REAL(poll);
  return ShouldFail(kPoll, -1) ? -1 : real(fds, count, timeout);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
int __poll_chk(struct pollfd* fds, nfds_t count, int timeout, size_t fds_size) {
  REAL(__poll_chk);
  return ShouldFail(kPoll, -1) ? -1 : real(fds, count, timeout, fds_size);
}
