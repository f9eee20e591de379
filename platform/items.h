// The item reader: comma-or-line-end items of a text file, as BASIC's INPUT
// read them from a sequential file.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace lumen {

// DOS's end-of-file mark: nothing after it belongs to a text file.
inline constexpr char kDosEndOfFile = 0x1a;

// The longest item kept, as BASIC strings held: a longer item is cut to its
// first kItemLimit characters and the rest of it, up to its comma or line
// end, is skipped, so what a program holds stays small whatever a file holds.
inline constexpr std::size_t kItemLimit = 32767;

// Reads items from a buffer or a descriptor, for read_item and its tests.
// Leading blanks are skipped; a quoted item runs to its closing quote (the
// rest up to the comma or line end is dropped); otherwise an item runs up
// to the next comma or line end, trailing blanks dropped. An empty or blank
// line is one empty item, the last line too when it has no line end.
// LF-only and missing last line ends are accepted; a 0x1A byte ends the file.
class ItemReader {
 public:
  explicit ItemReader(int fd) : fd_(fd) {}
  explicit ItemReader(std::string data) : data_(std::move(data)), size_(data_.size()), fd_(-1) {}
  // The next item, or nullopt past the last one or once a read failed.
  std::optional<std::string> next();
  // The errno of the read that failed, or 0.
  int error() const { return error_; }

 private:
  int peek();  // the next byte, or -1 at the end of the file
  void skip() { ++pos_; }
  void refill();
  const char* bytes() const { return buffer_ ? buffer_.get() : data_.data(); }
  // Takes the bytes up to the next of `stop` (two characters, besides CR and
  // LF) or the end of the file, a buffer's worth at a time: the first of
  // them, up to kItemLimit in all, are appended to `into` (if given), the
  // rest skipped. Returns the byte it stopped at, or -1 at the end.
  int take_run(char stop, std::string* into);

  std::string data_;  // the bytes given, when read from a buffer
  // Read from a descriptor: the bytes of the last read, in a buffer sized
  // to the file and grown while reads fill it, up to one piece.
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;  // the bytes held, in data_ or buffer_
  std::size_t pos_ = 0;
  int fd_;
  bool ended_ = false;
  int error_ = 0;
  bool after_comma_ = false;  // an item (possibly empty) follows a comma
};

}  // namespace lumen
