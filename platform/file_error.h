// The one error of the file layer, and how it words the system's errors.
#pragma once

#include <stdexcept>
#include <string>

namespace lumen {

// Raised by every failing file operation and caught by the armed recovery
// point (see board/recovery.h).
struct FileError : std::runtime_error {
  FileError(std::string file_name, std::string why);
  std::string file;
  std::string reason;
};

// How the file layer words a system error (errno): "file not found",
// "access denied", "disk full", "device I/O error", or the system's own text.
std::string error_reason(int error);

}  // namespace lumen
