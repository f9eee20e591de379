/*
 * Words errno values for error lines and builds the exception carrying them.
 */
#include "platform/file_error.h"

#include <cerrno>
#include <cstring>

namespace lumen {

// The base is initialised first, so the message copies both strings before the members move them.
FileError::FileError(std::string file_name, std::string why)
    : std::runtime_error(file_name + ": " + why), file(std::move(file_name)), reason(std::move(why)) {}

std::string error_reason(int error) {
  switch (error) {
    case ENOENT: return "file not found";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return "access denied";
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return "disk full";
    case EIO: return "device I/O error";
    default: return std::strerror(error);
  }
}

}  // namespace lumen
