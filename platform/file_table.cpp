#include "platform/file_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "platform/items.h"
#include "platform/name_lookup.h"
#include "platform/regular_files.h"
#include "platform/temporaries.h"

namespace lumen {
namespace {

constexpr int kFileNumbers = 16;
static_assert(kFileNumbers < kTemporarySlots, "each file number has a temporary's slot");

struct OpenFile {
  std::string name;  // as the program spelt it, for error lines
  Mode mode = Mode::input;
  int fd = -1;
  std::unique_ptr<ItemReader> reader;
  std::optional<Rewrite> rewrite;  // an atomic rewrite: fd is its temporary file
  bool end_unchecked = false;  // append: the old end is looked at before the first write
};

std::array<std::unique_ptr<OpenFile>, kFileNumbers + 1>& files() {
  static std::array<std::unique_ptr<OpenFile>, kFileNumbers + 1> table;
  return table;
}

OpenFile& open_file(int number, std::string_view what) {
  if (number < 1 || number > kFileNumbers || !files()[number]) {
    throw FileError(std::string(what), "bad file number " + std::to_string(number));
  }
  return *files()[number];
}

void write_all(OpenFile& file, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(file.fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError(file.name, error_reason(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Before the first line appended: steps back from the last byte over DOS
// end-of-file marks, a chunk at a time (only the end is read, however long
// the file), cuts them off, and returns the line end the old last line lacks.
std::string_view continue_old_end(const OpenFile& file) {
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || st.st_size == 0) return {};
  const off_t size = st.st_size;
  off_t end = size;
  char last = '\n';
  char chunk[4096];
  while (end > 0) {
    const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof chunk));
    const ssize_t n = ::pread(file.fd, chunk, static_cast<std::size_t>(end - from), from);
    if (n != end - from) return {};  // unreadable: continued as it stands
    off_t kept = n;
    while (kept > 0 && chunk[kept - 1] == kDosEndOfFile) --kept;
    end = from + kept;
    if (kept > 0) {
      last = chunk[kept - 1];
      break;
    }
  }
  // If cutting fails the marks stay; the lines are still written.
  if (end < size && ::ftruncate(file.fd, end) != 0) end = size;
  // A CR alone ends a line for every reader, so only a text ending in
  // neither CR nor LF lacks its line end.
  return end > 0 && last != '\n' && last != '\r' ? "\r\n" : "";
}

// Drops a handle without raising; an unfinished atomic rewrite is discarded.
void discard(int number) noexcept {
  auto& slot = files()[number];
  if (!slot) return;
  if (slot->rewrite) {
    discard_rewrite(*slot->rewrite, number);
  } else if (slot->fd >= 0) {
    ::close(slot->fd);
  }
  slot.reset();
}

}  // namespace

void open(std::string_view name, Mode mode, int number, Commit commit) {
  if (number < 1 || number > kFileNumbers) {
    throw FileError(std::string(name), "bad file number " + std::to_string(number));
  }
  // A file left open when an error moved control elsewhere is released here.
  discard(number);
  auto file = std::make_unique<OpenFile>();
  file->name = std::string(name);
  file->mode = mode;
  const std::string path = find_entry("", name).value_or(std::string(name));
  switch (mode) {
    case Mode::input: {
      std::string why;
      const int fd = open_regular(path, O_RDONLY, why);
      if (fd < 0) throw FileError(file->name, why);
      file->fd = fd;
      file->reader = std::make_unique<ItemReader>(fd);
      break;
    }
    case Mode::output:
      if (commit == Commit::atomic) {
        file->rewrite = begin_rewrite(path, name, number);
        file->fd = file->rewrite->fd;
        break;
      }
      [[fallthrough]];
    case Mode::append: {
      refuse_unwritable(path, name);
      const int flags = O_CREAT | (mode == Mode::append ? O_APPEND : O_TRUNC);
      // Append reads the old end too; a file that may be written but not
      // read is still continued, only without that look.
      std::string why;
      int fd = mode == Mode::append ? open_regular(path, O_RDWR | flags, why) : -1;
      if (fd < 0) fd = open_regular(path, O_WRONLY | flags, why);
      if (fd < 0) throw FileError(file->name, why);
      file->fd = fd;
      file->end_unchecked = mode == Mode::append;
      break;
    }
  }
  files()[number] = std::move(file);
}

std::optional<std::string> next_item(int number) {
  OpenFile& file = open_file(number, "file");
  if (file.mode != Mode::input) throw FileError(file.name, "bad file mode");
  std::optional<std::string> item = file.reader->next();
  if (!item && file.reader->error() != 0) throw FileError(file.name, error_reason(file.reader->error()));
  return item;
}

std::string read_item(int number) {
  if (std::optional<std::string> item = next_item(number)) return std::move(*item);
  throw FileError(open_file(number, "file").name, "input past end of file");
}

void write_line(int number, std::string_view text) {
  OpenFile& file = open_file(number, "file");
  if (file.mode == Mode::input) throw FileError(file.name, "bad file mode");
  std::string line;
  if (file.end_unchecked) {
    file.end_unchecked = false;
    line = continue_old_end(file);
  }
  line.append(text);
  line += "\r\n";
  try {
    write_all(file, line);
  } catch (const FileError&) {
    // A rewrite that cannot be finished must never replace the old file.
    if (file.rewrite) discard(number);
    throw;
  }
}

void close(int number, TemporaryName naming) {
  if (number < 1 || number > kFileNumbers || !files()[number]) return;
  std::unique_ptr<OpenFile> file = std::move(files()[number]);
  if (file->rewrite) {
    commit_rewrite(*file->rewrite, file->name, number, naming);
    return;
  }
  if (::close(file->fd) != 0 && file->mode != Mode::input) throw FileError(file->name, error_reason(errno));
}

void abandon(int number) noexcept {
  if (number >= 1 && number <= kFileNumbers) discard(number);
}

std::optional<FileIdentity> rewrite_identity(int number) {
  if (number < 1 || number > kFileNumbers || !files()[number] || !files()[number]->rewrite) return std::nullopt;
  return files()[number]->rewrite->identity();
}

}  // namespace lumen
