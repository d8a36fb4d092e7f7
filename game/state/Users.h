#pragma once
// The users registry and the user profiles: which users exist, the folder of
// each (a numbered folder in the profiles folder holding "user.dat" and the
// user's saved games), the number the next user's folder gets, and the user
// that logged in last.
//
// Whatever the files store, every folder read, written or deleted is a
// numbered folder directly in the current profiles folder: a stored folder
// counts only by its last component, which must be a decimal number.

#include <cstdint>
#include <set>
#include <string>

#include <boost/shared_ptr.hpp>

namespace corva {
namespace io {
class IStream;
class OStream;
}  // namespace io

namespace lumbrel {

struct User {
  std::string name;
  // The folder of the user's saved games.
  std::string folder;
  // Stored with the profile; nothing else reads it.
  bool flag = true;
  std::set<std::string> shown_tutorials;
  std::set<std::string> enabled_modes;
};

class Users {
 public:
  struct Entry {
    std::string name;
    std::string folder;
    std::string user_file;
  };
  struct Impl;

  // Reads "users.id". Of a damaged one (bytes after the counted entries, a
  // player listed twice, two players naming one folder or one name, or a
  // player whose folder is gone while a folder the list does not name holds
  // their whole profile, included) a copy is kept aside; the entries read
  // before the damage, mended (UserListRepair.h), then every user whose
  // numbered folder holds a whole "user.dat" (under the name in it, or
  // "name (2)" and so on when that name is taken), are written again at once
  // as the registry, and the player is told (report_repaired_damage). A
  // player whose profile lies in no folder starts again with a fresh profile
  // in a new folder, which holds nothing. A damaged one of which no copy can
  // be kept is not written over while none can be. A missing one is made
  // again so from the numbered folders when they hold a whole "user.dat", and
  // told; so are the players whose whole profile lies in a folder that a
  // whole registry does not list.
  Users();
  // Writes what could not be written at its change (the registry, the last
  // user's name), as every save_user does.
  ~Users();
  Users(const Users&) = delete;
  Users& operator=(const Users&) = delete;

  // Registers a new user under the first folder number, from the next one up
  // and then on from 0, that no listed user holds and nothing on disk has.
  // Its "user.dat" is written by the first save_user. Null, told as a failed
  // save, only when every number is taken.
  boost::shared_ptr<User> create_user(const std::string& name);
  // The user's profile, under the name asked for; null for an unknown name.
  // A user without "user.dat" whose folder holds nothing (or is not there) is
  // deleted and made anew; one whose folder holds other files (saved games,
  // kept copies) starts again in it. One whose "user.dat" cannot be read
  // keeps its folder and saved games and comes back with the defaults (a
  // copy of the damaged file kept as "user.dat.bad", the file itself
  // replaced by the new profile's safe save; one of which no copy can be kept
  // stays, and save_user writes over it only once a copy of it is kept). A
  // profile lost so, or with its folder replaced by something else, is told
  // once (report_repaired_damage) at the next tell_untold_save_failure.
  boost::shared_ptr<User> read_user(const std::string& name);
  // Writes the user's "user.dat" into the folder of the entry of its name,
  // then the registry and the last user's name when their last save failed.
  void save_user(const boost::shared_ptr<User>& user);
  // Forgets the user and deletes its folder.
  void delete_user(const std::string& name);
  // Remembers the name and writes "last_logged_user.dat".
  void set_last_logged(const std::string& name);
  // The name in "last_logged_user.dat", read again on every call; empty when
  // the file is missing or cannot be read.
  const std::string& last_logged();
  // The registered names in ascending byte order.
  const std::set<std::string>& names() const;

 private:
  void load_ids();
  void save_ids();
  // Writes the profile into the entry's folder.
  void write_profile(const User& user, const Entry& entry);
  // Writes again what could not be written at its change: the registry, the
  // last user's name.
  void save_unsaved();
  void load_last_logged();
  void save_last_logged();

  Impl* impl_;
};

// The "user.dat" body: u32 0, name, folder, flag byte, shown tutorials,
// enabled modes.
io::OStream& write_user(io::OStream& stream, const User& user);
io::IStream& read_user(io::IStream& stream, User& user);

bool tutorial_shown(const std::string& id, const User& user);
// True while "debug/@survival_always_enabled" is on, otherwise when the user
// has "survival" among the enabled modes.
bool survival_enabled(const User& user);
// "bonus_hint_" + name.
std::string bonus_hint_key(const std::string& name);

}  // namespace lumbrel
}  // namespace corva
