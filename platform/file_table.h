// Sequential text files by number, as the programs' file operations number
// them: opened by a name found without regard to case, read as items,
// written as CR LF lines, and for the state files rewritten atomically.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/atomic_rewrite.h"
#include "platform/file_error.h"

namespace lumen {

enum class Mode { input, output, append };

// Opens `name` (in the current directory, found without regard to case) as
// file `number`. Input requires the file to exist; output creates it or
// empties it (with Commit::atomic, see atomic_rewrite.h, it is replaced
// whole when closed); append creates it or continues it: before the first
// line written, DOS end-of-file marks at its end (which would hide what
// follows from every reader) are cut off and a last line without its end is
// ended, so a file saved by a text editor is continued line for line. A file
// that may not be written (no write permission, or its write bits cleared)
// fails for output and append. An open file number is released first.
void open(std::string_view name, Mode mode, int number, Commit commit = Commit::direct);

// The next item of an input file (see ItemReader in items.h). Raises "input
// past end of file" past the last item, and the system's reason when the
// file cannot be read (for EIO "device I/O error").
std::string read_item(int number);

// The next item, or nullopt past the last one: for a list whose end is no
// error. Raises as read_item does when the file cannot be read.
std::optional<std::string> next_item(int number);

// Writes the text and CR LF; raises if the write fails.
void write_line(int number, std::string_view text);

// Closes the file, committing an atomic rewrite (its temporary file named
// as `naming` says, see TemporaryName); closing a number that is not open
// does nothing. Raises if the data could not be written; a rewrite that
// fails leaves the old file as it was.
void close(int number, TemporaryName naming = TemporaryName::unique);

// Drops file `number` without raising: an atomic rewrite not yet closed is
// discarded and the old file kept. Does nothing if it is not open.
void abandon(int number) noexcept;

// Which file an atomic rewrite open as `number` puts in place when it is
// closed; nullopt for any other file.
std::optional<FileIdentity> rewrite_identity(int number);

}  // namespace lumen
