// What the user a BBS runs its doors as may do with a board's files,
// worked out from each file's owner, group and mode bits and the user's
// groups, as the kernel decides it: the owner's bits for the owner, else the
// group's bits for a member of the file's group, else the others' bits; and
// every directory on the way searchable. Nothing is opened and nothing runs
// as that user. A file or directory with an access control list is taken
// to allow what is asked, since the bits alone do not tell.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumen::check {

struct DoorUser {
  std::string name;
  uid_t uid = 0;
  std::vector<gid_t> groups;  // the primary group and every supplementary one
};

// The user of that name in the user database, or nullopt.
std::optional<DoorUser> find_door_user(const std::string& name);

// Why a user may not do something with a file: what stands in the way, for
// the report ("LAST.RAN: owner root, mode 644"), and the command that
// gives it to them ("chown nobody LAST.RAN").
struct Denial {
  std::string why;
  std::string fix;
  // The user's door does not even find the file (it is named in another
  // case, in a directory they may not read): "File not found".
  bool unfound = false;
};

// Whether `user` may reach and read the file at `path`; nullopt if so.
std::optional<Denial> read_denied(const DoorUser& user, const std::string& path);

// Whether `user`'s door finds `name` in `dir` ("" for the current
// directory), where the lookup found `found`: the door asks for the name as
// it is written, and only when that is not there reads the directory for
// the name in another case, which the user must be allowed to do. nullopt
// when the door finds it.
std::optional<Denial> lookup_denied(const DoorUser& user, const std::string& dir, std::string_view name,
                                    const std::string& found);

// Whether `user` may replace the file at `path` as the door replaces
// LAST.RAN: write it (the door keeps off a write-protected one), and create
// and rename a new file beside it in its directory.
std::optional<Denial> replace_denied(const DoorUser& user, const std::string& path);

// Whether `user` may enter the directory `dir` (every directory up to and
// including it searchable); nullopt if so.
std::optional<Denial> enter_denied(const DoorUser& user, const std::string& dir);

// For a check run as root without a door user: why no user but root may
// replace the file at `path` (the file's or its directory's owner and
// mode, and "chown USER ..." to mend it), or nullopt when some other user
// may.
std::optional<Denial> only_root_may_replace(const std::string& path);

// "root", or the number for an owner the user database does not know.
std::string user_name(uid_t uid);

}  // namespace lumen::check
