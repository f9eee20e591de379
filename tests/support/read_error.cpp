// Preloaded into a program under test: every read() of one file fails with
// EIO, as a disk with a bad block makes it fail. The file is named, by the
// last part of its path, in LUMEN_TEST_READ_ERROR. Only read() is changed:
// the file opens, and is looked at, as any other.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real_read = [] {
    Read found = nullptr;
    void* symbol = dlsym(RTLD_NEXT, "read");
    std::memcpy(&found, &symbol, sizeof found);  // an object pointer to a function pointer, as dlsym means it
    return found;
  }();
  const char* name = std::getenv("LUMEN_TEST_READ_ERROR");
  if (name != nullptr && *name != '\0') {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, path, sizeof path - 1);
    if (length > 0) {
      path[length] = '\0';
      const char* last = std::strrchr(path, '/');
      if (std::strcmp(last != nullptr ? last + 1 : path, name) == 0) {
        errno = EIO;
        return -1;
      }
    }
  }
  return real_read(fd, buffer, size);
}
