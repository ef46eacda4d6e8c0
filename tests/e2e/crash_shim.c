/* A crash point for the end-to-end tests, loaded with LD_PRELOAD: it counts
 * the calls that change files (pwrite, write to a regular file, fdatasync,
 * fsync, ftruncate, rename) and kills the program at one of them.
 *
 *   CRASH_SHIM_AT=N     SIGKILL before the N-th call (counted from 1)
 *   CRASH_SHIM_TEAR=1   a write at N writes its first half, then the kill
 *   CRASH_SHIM_LOG=FILE one line per call ("N kind bytes file"), and
 *                       "total N" when the program ends normally
 *
 * The variables and LD_PRELOAD are taken out of the environment at load,
 * so that a program started by this one runs without the shim. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long kill_at;
static int tear;
static int log_fd = -1;
static long calls;

static ssize_t (*real_write)(int, const void*, size_t);

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

static void log_line(const char* text) {
  if (log_fd < 0 || real_write == NULL) return;
  size_t done = 0;
  const size_t len = strlen(text);
  while (done < len) {
    const ssize_t n = real_write(log_fd, text + done, len - done);
    if (n <= 0) return;
    done += (size_t)n;
  }
}

static void file_name(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = readlink(link, path, sizeof path - 1);
  if (n <= 0) {
    snprintf(out, size, "fd%d", fd);
    return;
  }
  path[n] = '\0';
  const char* slash = strrchr(path, '/');
  /* A name longer than `out` is cut to fit. */
  const char* name = slash != NULL && slash[1] != '\0' ? slash + 1 : path;
  const size_t length = strnlen(name, size - 1);
  memcpy(out, name, length);
  out[length] = '\0';
}

static const char* base_name(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash != NULL ? slash + 1 : path;
}

/* Counts a call; true when the program is to die at it. */
static int counted(const char* kind, long bytes, const char* file) {
  const long n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
  if (log_fd >= 0) {
    char line[4200];
    snprintf(line, sizeof line, "%ld %s %ld %s\n", n, kind, bytes, file);
    log_line(line);
  }
  return n == kill_at;
}

static int counted_fd(const char* kind, long bytes, int fd) {
  char file[256];
  file_name(fd, file, sizeof file);
  return counted(kind, bytes, file);
}

static void die(void) {
  kill(getpid(), SIGKILL);
  for (;;) pause();
}

__attribute__((constructor)) static void start(void) {
  real_write = (ssize_t(*)(int, const void*, size_t))next("write");
  const char* at = getenv("CRASH_SHIM_AT");
  const char* torn = getenv("CRASH_SHIM_TEAR");
  const char* log = getenv("CRASH_SHIM_LOG");
  kill_at = at != NULL ? atol(at) : 0;
  tear = torn != NULL && strcmp(torn, "1") == 0;
  if (log != NULL) log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  unsetenv("CRASH_SHIM_AT");
  unsetenv("CRASH_SHIM_TEAR");
  unsetenv("CRASH_SHIM_LOG");
  unsetenv("LD_PRELOAD");
}

__attribute__((destructor)) static void end(void) {
  char line[64];
  snprintf(line, sizeof line, "total %ld\n", __atomic_load_n(&calls, __ATOMIC_SEQ_CST));
  log_line(line);
}

static int regular(int fd) {
  struct stat st;
  return fd != log_fd && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

/* A write that is to be torn writes its first half with `half`, then dies. */
#define AT_WRITE(kind, fd, count, half)             \
  do {                                              \
    if (counted_fd(kind, (long)(count), fd)) {      \
      if (tear && (count) > 1) (void)(half);        \
      die();                                        \
    }                                               \
  } while (0)

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off_t))next("pwrite");
  AT_WRITE("pwrite", fd, count, real(fd, buf, count / 2, offset));
  return real(fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off64_t offset) {
  static ssize_t (*real)(int, const void*, size_t, off64_t);
  if (real == NULL) real = (ssize_t(*)(int, const void*, size_t, off64_t))next("pwrite64");
  AT_WRITE("pwrite", fd, count, real(fd, buf, count / 2, offset));
  return real(fd, buf, count, offset);
}

ssize_t write(int fd, const void* buf, size_t count) {
  if (real_write == NULL) real_write = (ssize_t(*)(int, const void*, size_t))next("write");
  if (!regular(fd)) return real_write(fd, buf, count);
  AT_WRITE("write", fd, count, real_write(fd, buf, count / 2));
  return real_write(fd, buf, count);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))next("fdatasync");
  if (counted_fd("fdatasync", 0, fd)) die();
  return real(fd);
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))next("fsync");
  if (counted_fd("fsync", 0, fd)) die();
  return real(fd);
}

int ftruncate(int fd, off_t length) {
  static int (*real)(int, off_t);
  if (real == NULL) real = (int (*)(int, off_t))next("ftruncate");
  if (counted_fd("ftruncate", (long)length, fd)) die();
  return real(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  static int (*real)(int, off64_t);
  if (real == NULL) real = (int (*)(int, off64_t))next("ftruncate64");
  if (counted_fd("ftruncate", (long)length, fd)) die();
  return real(fd, length);
}

static int counted_rename(const char* from, const char* to) {
  char names[600];
  snprintf(names, sizeof names, "%s>%s", base_name(from), base_name(to));
  return counted("rename", 0, names);
}

int rename(const char* from, const char* to) {
  static int (*real)(const char*, const char*);
  if (real == NULL) real = (int (*)(const char*, const char*))next("rename");
  if (counted_rename(from, to)) die();
  return real(from, to);
}

int renameat(int from_dir, const char* from, int to_dir, const char* to) {
  static int (*real)(int, const char*, int, const char*);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*))next("renameat");
  if (counted_rename(from, to)) die();
  return real(from_dir, from, to_dir, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  static int (*real)(int, const char*, int, const char*, unsigned int);
  if (real == NULL) real = (int (*)(int, const char*, int, const char*, unsigned int))next("renameat2");
  if (counted_rename(from, to)) die();
  return real(from_dir, from, to_dir, to, flags);
}
