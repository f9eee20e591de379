// The temporary files of atomic rewrites: made beside the file they replace,
// noted while they have a name, so that every way out of the program (a
// signal handler among them) can remove those not yet renamed into place.
#pragma once

#include <signal.h>

#include <string>

namespace lumen {

// Rewrites in progress at once, by slot (the file table's numbers).
inline constexpr int kTemporarySlots = 17;

// Holds every signal that can be held, while a temporary file gets its name
// and the name is noted: each signal that ends the program removes the
// noted temporaries first, so none may come in between.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Whether temporary files may start without a name (O_TMPFILE), to be named
// through /proc/self/fd, which a chroot may lack.
bool unnamed_temporaries();

// Creates a named temporary file `prefix` + six letters (mkstemp) and notes
// it in `slot`; returns its descriptor and sets `path`, or -1 with errno.
int make_named_temporary(const std::string& prefix, int slot, std::string& path);

// Gives the unnamed temporary file `fd` a name, `prefix` + six letters,
// noted in `slot`; 0 with `path` set, or the errno.
int name_unnamed_temporary(int fd, const std::string& prefix, int slot, std::string& path);

// Gives the unnamed temporary file `fd` the name `path`, noted in `slot`;
// a file left under that name (by a program killed before its rename) is
// removed first. 0, or the errno.
int name_unnamed_temporary_as(int fd, const std::string& path, int slot, std::string& named);

// The temporary noted in `slot` is renamed into place or removed: a signal
// that comes just before this only finds the path gone.
void clear_temporary(int slot);

// Removes the temporary files of rewrites not yet committed, so that a
// program ended by a signal leaves only the old file. Safe in a signal
// handler.
void remove_unfinished_rewrites() noexcept;

}  // namespace lumen
