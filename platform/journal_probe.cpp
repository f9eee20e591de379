#include "platform/journal_probe.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace lumen {
namespace {

// The kernel's word on whether the ext2/ext3/ext4 file system holding `fd`
// has a journal: /sys/fs/ext4/DEVICE/journal_task, found through the
// device's entry in /sys/dev/block. nullopt when it cannot be read (no
// /sys in a chroot, an ext3 mounted by its own old driver). A handful of
// system calls; the mount options in /proc/self/mountinfo take about 45 us
// to read, a twentieth of a whole logon, so they are not read.
std::optional<std::string> journal_task_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  const std::string block = "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" +
                            std::to_string(minor(st.st_dev));
  char target[PATH_MAX];
  const ssize_t length = ::readlink(block.c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  const std::string_view link(target, static_cast<std::size_t>(length));
  const std::string device(link.substr(link.rfind('/') + 1));
  const int task = ::open(("/sys/fs/ext4/" + device + "/journal_task").c_str(), O_RDONLY | O_CLOEXEC);
  if (task < 0) return std::nullopt;
  char text[64];
  const ssize_t n = ::read(task, text, sizeof text);
  ::close(task);
  if (n < 0) return std::nullopt;
  return std::string(text, static_cast<std::size_t>(n));
}

}  // namespace

bool replace_needs_sync(long magic, std::optional<std::string_view> journal_task) {
  // journal_task holds the journal thread's process id ("0" where that
  // thread is outside this process's view), or "<none>" with no journal.
  const bool journal = journal_task && !journal_task->empty() && (*journal_task)[0] >= '0' &&
                       (*journal_task)[0] <= '9';
  return magic != EXT4_SUPER_MAGIC || !journal;
}

bool on_confirmed_ext_journal(int fd) {
  struct statfs fs {};
  if (::fstatfs(fd, &fs) != 0 || fs.f_type != EXT4_SUPER_MAGIC) return false;
  const std::optional<std::string> task = journal_task_of(fd);
  return !replace_needs_sync(fs.f_type, task ? std::optional<std::string_view>(*task) : std::nullopt);
}

}  // namespace lumen
