#include "platform/regular_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"

namespace lumen {
namespace {

// Why a file of this type is not opened, or "" for a regular file.
std::string_view refusal(mode_t type) {
  if (S_ISREG(type)) return {};
  return S_ISDIR(type) ? "access denied" : kNotRegular;
}

}  // namespace

int open_regular(const std::string& path, int flags, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !refusal(st.st_mode).empty()) {
    why = refusal(st.st_mode);
    return -1;
  }
  const bool truncate = (flags & O_TRUNC) != 0;
  const int fd = ::open(path.c_str(), (flags & ~O_TRUNC) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) {
    why = error_reason(errno);
    return -1;
  }
  // What counts is what was opened: the name may lead elsewhere by now.
  if (::fstat(fd, &st) != 0) {
    why = error_reason(errno);
    ::close(fd);
    return -1;
  }
  if (!refusal(st.st_mode).empty()) {
    why = refusal(st.st_mode);
    ::close(fd);
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0 || (truncate && ::ftruncate(fd, 0) != 0)) {
    why = error_reason(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool write_protected(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Root may write any file, but a cleared write bit still means "do not
// change this", as the DOS read-only attribute did. Nor is anything but a
// regular file written over: a rewrite would put a file in place of a FIFO
// or a device.
void refuse_unwritable(const std::string& path, const struct stat& st, std::string_view name) {
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) {
    throw FileError(std::string(name), "access denied");
  }
  if (!S_ISREG(st.st_mode)) throw FileError(std::string(name), std::string(kNotRegular));
}

void refuse_unwritable(const std::string& path, std::string_view name) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) refuse_unwritable(path, st, name);
}

}  // namespace lumen
