#include "platform/items.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace lumen {
namespace {

// The most a read of a descriptor brings at once.
constexpr std::size_t kChunk = 1 << 16;

}  // namespace

void ItemReader::refill() {
  if (ended_ || fd_ < 0) {
    ended_ = true;
    return;
  }
  // Every byte held has been looked at when a refill is asked for, so the
  // buffer is read into from its start. A regular file's size says how much
  // one read brings (one byte more, so that a file read whole is not taken
  // for a full buffer); a settings file of 24 bytes takes 25, not a piece.
  // Anything else (a pipe, a socket) is read a piece at a time.
  if (!buffer_ || (size_ == capacity_ && capacity_ < kChunk)) {
    std::size_t wanted = kChunk;
    struct stat st {};
    if (!buffer_ && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
      wanted = static_cast<std::size_t>(std::min<off_t>(st.st_size, static_cast<off_t>(kChunk) - 1)) + 1;
    } else if (buffer_) {
      wanted = std::min(capacity_ * 2, kChunk);  // the file was longer than it said
    }
    buffer_ = std::make_unique_for_overwrite<char[]>(wanted);
    capacity_ = wanted;
  }
  pos_ = 0;
  size_ = 0;
  ssize_t n;
  do {
    n = ::read(fd_, buffer_.get(), capacity_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) error_ = errno;
  size_ = static_cast<std::size_t>(std::max<ssize_t>(n, 0));
  if (n <= 0) ended_ = true;
}

int ItemReader::peek() {
  if (pos_ >= size_) {
    refill();
    if (pos_ >= size_) return -1;
  }
  const char c = bytes()[pos_];
  if (c == kDosEndOfFile) {
    // DOS end-of-file mark: nothing after it is part of the file.
    size_ = pos_;
    fd_ = -1;
    ended_ = true;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

int ItemReader::take_run(char stop, std::string* into) {
  for (;;) {
    const int c = peek();  // a refill when the buffer is used up; -1 at the end or at 0x1A
    if (c < 0 || c == stop || c == '\r' || c == '\n') return c;
    const char* const start = bytes() + pos_;
    const char* const end = bytes() + size_;
    const char* at = start;
    while (at < end && *at != stop && *at != '\r' && *at != '\n' && *at != kDosEndOfFile) ++at;
    const auto run = static_cast<std::size_t>(at - start);
    if (into != nullptr && into->size() < kItemLimit) into->append(start, std::min(run, kItemLimit - into->size()));
    pos_ += run;
  }
}

std::optional<std::string> ItemReader::next() {
  bool blanks = false;
  while (peek() == ' ') {
    skip();
    blanks = true;
  }
  int c = peek();
  if (c < 0) {
    // A last line of blanks, or "A," at the very end, still holds an empty item.
    if (error_ != 0 || (!blanks && !after_comma_)) return std::nullopt;
    after_comma_ = false;
    return std::string();
  }
  std::string item;
  // Past the limit the item's bytes are still read, only no longer kept.
  if (c == '"') {
    skip();
    c = take_run('"', &item);
    if (c == '"') skip();
    c = take_run(',', nullptr);
  } else {
    c = take_run(',', &item);
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  // An item that a failed read cut short is not given out.
  if (c < 0 && error_ != 0) return std::nullopt;
  after_comma_ = c == ',';
  if (c == ',') {
    skip();
  } else if (c == '\r') {
    skip();
    if (peek() == '\n') skip();
  } else if (c == '\n') {
    skip();
  }
  return item;
}

}  // namespace lumen
