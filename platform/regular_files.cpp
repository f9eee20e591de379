#include "platform/regular_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/statfs.h>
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

// The file systems the kernel makes of its own state (proc, sys, debugfs,
// and the like). Their files pass for regular ones, yet some block a read
// until the kernel has something to say (/proc/kmsg) or give bytes for
// ever: a name that leads there is refused as a device is. The two not in
// every linux/magic.h are spelt out.
constexpr long kConfigFsMagic = 0x62656570;
constexpr long kFuseCtlMagic = 0x65735543;
constexpr long kKernelFileSystems[] = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,         DEBUGFS_MAGIC,   TRACEFS_MAGIC, SECURITYFS_MAGIC,
    CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, BPF_FS_MAGIC,    PSTOREFS_MAGIC, EFIVARFS_MAGIC,
    SELINUX_MAGIC,      SMACK_MAGIC,         BINFMTFS_MAGIC,  RDTGROUP_SUPER_MAGIC, USBDEVICE_SUPER_MAGIC,
    XENFS_SUPER_MAGIC,  kConfigFsMagic,      kFuseCtlMagic,
};

bool kernel_file_system(const struct statfs& fs) {
  for (const long magic : kKernelFileSystems) {
    if (static_cast<long>(fs.f_type) == magic) return true;
  }
  return false;
}

// The verdict on the last file system asked about, by its device: a
// program opens its files from one or two, so each is asked once.
struct Verdict {
  dev_t device = 0;
  bool known = false;
  bool kernel = false;
};
Verdict g_last;

bool on_kernel_file_system(int fd, dev_t device) {
  if (g_last.known && g_last.device == device) return g_last.kernel;
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0) return false;
  g_last = {device, true, kernel_file_system(fs)};
  return g_last.kernel;
}

bool on_kernel_file_system(const std::string& path, dev_t device) {
  if (g_last.known && g_last.device == device) return g_last.kernel;
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  g_last = {device, true, kernel_file_system(fs)};
  return g_last.kernel;
}

}  // namespace

int open_regular(const std::string& path, int flags, std::string& why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (!refusal(st.st_mode).empty() || on_kernel_file_system(path, st.st_dev))) {
    why = S_ISREG(st.st_mode) ? kNotRegular : refusal(st.st_mode);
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
  if (!refusal(st.st_mode).empty() || on_kernel_file_system(fd, st.st_dev)) {
    why = S_ISREG(st.st_mode) ? kNotRegular : refusal(st.st_mode);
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
