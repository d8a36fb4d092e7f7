#include "game/state/Users.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include "corva/File.h"
#include "corva/fw/ConfigValues.h"
#include "corva/io/FStream.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "platform/Debugger.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

struct Users::Impl {
  // In registry order: creation order, a deleted entry replaced by the last.
  std::vector<Entry> entries;
  std::set<std::string> names;
  std::uint32_t next_folder_number = 0;
  std::string last_logged;
  // Damaged files ("users.id", a "user.dat") of which no copy could be kept
  // yet, with the reason they could not be read: each stays as it is, not
  // written over, until a copy of it is kept.
  std::map<std::string, std::string> damaged_unkept;
  // "users.id" could not be written since its last change: it is written
  // again at the next chance (a save of a player, the end of the run).
  bool ids_unsaved = false;
  // The last player's name that could not be written yet, for the same.
  bool last_logged_unsaved = false;
  std::string last_logged_to_save;

  Entry* find(const std::string& name) {
    for (Entry& entry : entries)
      if (entry.name == name) return &entry;
    return nullptr;
  }
};

namespace {

// The smallest entry of "users.id": three empty strings.
constexpr std::uint64_t smallest_entry = 12;

// The user folder a stored folder stands for: the profiles folder + "/" +
// the stored folder's last component, which must be a decimal number
// without leading zeros that fits 32 bits. Empty for anything else.
std::string numbered_folder(const std::string& stored) {
  const std::size_t slash = stored.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? stored : stored.substr(slash + 1);
  if (last.empty() || last.size() > 10 || (last.size() > 1 && last[0] == '0')) return std::string();
  std::uint64_t value = 0;
  for (const char c : last) {
    if (c < '0' || c > '9') return std::string();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::string();
  return profiles_folder() + "/" + last;
}

// A user folder is read, written or emptied only while it is a real folder
// (or missing): a link or a file in its place is nobody's folder.
bool usable_folder(const std::string& folder) {
  struct stat st {};
  if (folder.empty()) return false;
  return ::lstat(folder.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

// The user folder of an entry when it may be used; empty otherwise.
std::string user_folder(const Users::Entry& entry) {
  const std::string folder = numbered_folder(entry.folder);
  return usable_folder(folder) ? folder : std::string();
}

std::string folder_of_number(std::uint32_t number) { return profiles_folder() + "/" + std::to_string(number); }

// The highest folder number.
constexpr std::uint32_t last_number = 0xFFFFFFFFu;

// Anything at the path, a link to nowhere included.
bool on_disk(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The next folder number goes past the number of a folder in use; past the
// highest it stays there, and the search for a free number goes round.
void pass_number(Users::Impl& impl, std::uint32_t number) {
  if (number >= impl.next_folder_number) impl.next_folder_number = number == last_number ? number : number + 1;
}

// The number of a numbered user folder; false for any other folder.
bool number_of(const std::string& folder, std::uint32_t& number) {
  const std::string numbered = numbered_folder(folder);
  if (numbered.empty()) return false;
  number = static_cast<std::uint32_t>(std::stoul(numbered.substr(numbered.find_last_of('/') + 1)));
  return true;
}

std::string user_file_in(const std::string& folder) { return folder.empty() ? folder : folder + "/user.dat"; }

// The entry as it is kept: a numbered folder gets its place in the current
// profiles folder (so a moved data folder keeps working); any other stored
// folder is kept as text and never used as a path.
void place_entry(Users::Entry& entry) {
  const std::string folder = numbered_folder(entry.folder);
  if (folder.empty()) return;
  entry.folder = folder;
  entry.user_file = user_file_in(folder);
}

// The numbers of the user folders in the profiles folder, ascending: real
// folders (not links) named by a decimal number as user folders are.
std::vector<std::uint32_t> numbered_folders_on_disk() {
  std::vector<std::uint32_t> numbers;
  const std::string profiles = profiles_folder();
  DIR* dir = ::opendir(profiles.c_str());
  if (!dir) return numbers;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    const std::string folder = numbered_folder(name);
    struct stat st {};
    if (folder.empty() || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    numbers.push_back(static_cast<std::uint32_t>(std::stoul(name)));
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// The name a user found on disk is listed under: its own, or, when another
// listed user has it, the first free of "name (2)", "name (3)" and so on.
std::string free_name(const std::set<std::string>& names, const std::string& name) {
  if (!names.count(name)) return name;
  for (std::uint64_t n = 2;; ++n) {
    const std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!names.count(candidate)) return candidate;
  }
}

// The folder number a new user gets: the first from the next folder number
// up, then on from 0, that no listed user holds and that nothing on disk has;
// false only when every number is taken.
bool free_folder_number(const Users::Impl& impl, std::uint32_t& free) {
  std::set<std::uint32_t> listed;
  for (const Users::Entry& entry : impl.entries) {
    std::uint32_t number = 0;
    if (number_of(entry.folder, number)) listed.insert(number);
  }
  std::uint32_t number = impl.next_folder_number;
  for (std::uint64_t tried = 0; tried <= last_number; ++tried, ++number) {
    if (listed.count(number) || on_disk(folder_of_number(number))) continue;
    free = number;
    return true;
  }
  return false;
}

// Reads the whole "user.dat" at the path; false, with the reason, when there
// is none or it cannot be read in full.
bool read_profile(const std::string& file, User& user, std::string* reason = nullptr) {
  try {
    io::IFStream in(file.c_str(), 1, state_file_mask);
    lumbrel::read_user(in, user);
    in.close();
    return true;
  } catch (const std::exception& error) {
    if (reason) *reason = error.what();
    return false;
  }
}

bool folder_listed(const Users::Impl& impl, const std::string& folder) {
  for (const Users::Entry& entry : impl.entries)
    if (entry.folder == folder) return true;
  return false;
}

// Whether a folder holds anything at all.
bool holds_anything(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name != "." && name != "..") {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The whole profiles of the numbered folders on disk, each with its folder,
// read once, when first asked for: a repair asks for them entry by entry.
class ProfilesOnDisk {
 public:
  // The first folder by number that no entry names whose whole profile names
  // the player; empty when there is none.
  std::string unlisted_naming(const Users::Impl& impl, const std::string& name) {
    if (!read_) {
      for (const std::uint32_t number : numbered_folders_on_disk()) {
        const std::string folder = folder_of_number(number);
        User user;
        if (read_profile(user_file_in(folder), user)) profiles_.push_back(std::make_pair(folder, user.name));
      }
      read_ = true;
    }
    for (const auto& profile : profiles_)
      if (profile.second == name && !folder_listed(impl, profile.first)) return profile.first;
    return std::string();
  }

 private:
  bool read_ = false;
  std::vector<std::pair<std::string, std::string>> profiles_;
};

// An entry that repeats an earlier one, name and folder alike, stands for the
// same player: it is dropped. True when any was.
bool drop_repeated_entries(Users::Impl& impl) {
  const std::size_t before = impl.entries.size();
  std::vector<Users::Entry> kept;
  for (const Users::Entry& entry : impl.entries) {
    const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const Users::Entry& earlier) {
      return earlier.name == entry.name && earlier.folder == entry.folder;
    });
    if (!repeated) kept.push_back(entry);
  }
  impl.entries.swap(kept);
  return impl.entries.size() != before;
}

// Two entries never share a folder. The one whose name that folder's profile
// holds keeps it; when that profile cannot be read, the first in registry
// order whose whole profile lies nowhere else does. Every other goes to the
// unlisted folder whose whole profile names it, or else to a new folder of
// its own, whose entry's index is put in `anew`. True when any shared.
bool separate_shared_folders(Users::Impl& impl, ProfilesOnDisk& profiles, std::vector<std::size_t>& anew) {
  std::map<std::string, std::vector<std::size_t>> by_folder;
  for (std::size_t i = 0; i < impl.entries.size(); ++i) {
    const std::string folder = numbered_folder(impl.entries[i].folder);
    if (!folder.empty()) by_folder[folder].push_back(i);
  }
  std::vector<std::size_t> moved;
  for (const auto& shared : by_folder) {
    if (shared.second.size() < 2) continue;
    User owner;
    std::size_t keeper = impl.entries.size();
    if (read_profile(user_file_in(shared.first), owner)) {
      for (const std::size_t i : shared.second)
        if (impl.entries[i].name == owner.name) {
          keeper = i;
          break;
        }
    } else {
      for (const std::size_t i : shared.second)
        if (profiles.unlisted_naming(impl, impl.entries[i].name).empty()) {
          keeper = i;
          break;
        }
    }
    for (const std::size_t i : shared.second)
      if (i != keeper) moved.push_back(i);
  }
  if (moved.empty()) return false;
  for (const std::size_t i : moved) impl.entries[i].folder = impl.entries[i].user_file = std::string();
  for (const std::size_t i : moved) {
    Users::Entry& entry = impl.entries[i];
    entry.folder = profiles.unlisted_naming(impl, entry.name);
    std::uint32_t number = 0;
    if (entry.folder.empty() && free_folder_number(impl, number)) {
      entry.folder = folder_of_number(number);
      impl.next_folder_number = number + 1;
      anew.push_back(i);
    }
    entry.user_file = user_file_in(entry.folder);
  }
  return true;
}

// Two entries never share a name, which alone finds a player: of entries of
// one name, the first whose folder's whole profile holds that name keeps it
// (the first of them when none does); every other is named as its folder's
// whole profile names it, or else as it was, made free with " (2)" and so on.
// Entries in `anew` start in a new folder and have no profile yet. True when
// any shared.
bool give_each_a_name_of_its_own(Users::Impl& impl, const std::vector<std::size_t>& anew) {
  const auto profile_name = [&](std::size_t i, std::string& name) {
    if (std::find(anew.begin(), anew.end(), i) != anew.end()) return false;
    User user;
    if (!read_profile(user_file_in(user_folder(impl.entries[i])), user)) return false;
    name = user.name;
    return true;
  };
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < impl.entries.size(); ++i) by_name[impl.entries[i].name].push_back(i);
  std::vector<std::size_t> renamed;
  std::set<std::string> names;
  for (const auto& one : by_name) {
    std::size_t keeper = one.second.front();
    for (const std::size_t i : one.second) {
      std::string name;
      if (profile_name(i, name) && name == one.first) {
        keeper = i;
        break;
      }
    }
    names.insert(one.first);
    for (const std::size_t i : one.second)
      if (i != keeper) renamed.push_back(i);
  }
  if (renamed.empty()) return false;
  std::sort(renamed.begin(), renamed.end());
  for (const std::size_t i : renamed) {
    std::string name = impl.entries[i].name;
    profile_name(i, name);
    impl.entries[i].name = free_name(names, name);
    names.insert(impl.entries[i].name);
  }
  impl.names = names;
  return true;
}

// An entry whose numbered folder is not on disk, while a folder the list does
// not name holds a whole profile naming it, is listed with that folder. True
// when any was.
bool find_gone_folders(Users::Impl& impl, ProfilesOnDisk& profiles) {
  bool found = false;
  for (Users::Entry& entry : impl.entries) {
    const std::string folder = numbered_folder(entry.folder);
    if (folder.empty() || on_disk(folder)) continue;
    const std::string own = profiles.unlisted_naming(impl, entry.name);
    if (own.empty()) continue;
    entry.folder = own;
    entry.user_file = user_file_in(own);
    found = true;
  }
  return found;
}

// A damaged file of which no copy could be kept yet is written over only
// once one is: false, told as a failed save of `what`, while none can be.
bool copy_kept_before_write(Users::Impl& impl, const std::string& path, SavedData what, const std::string& text,
                            const char* reason) {
  const auto unkept = impl.damaged_unkept.find(path);
  if (unkept == impl.damaged_unkept.end()) return true;
  if (on_disk(path) && keep_damaged_copy(path, unkept->second).empty()) {
    report_save_failure(what, text + ": the damaged one there could not be kept", reason);
    return false;
  }
  impl.damaged_unkept.erase(unkept);
  return true;
}

void report_no_folder_left(const std::string& name) {
  report_save_failure(SavedData::players, "No folder is left for the new user " + name,
                      "every folder number is taken");
}

}  // namespace

Users::Users() : impl_(new Impl) { load_ids(); }

Users::~Users() {
  // What could not be written during the run gets its last chance.
  save_unsaved();
  delete impl_;
}

void Users::load_ids() {
  const char* path = users_id_path();
  if (!on_disk(path)) {
    // A first start, or a registry lost while the users' folders still hold
    // their profiles: those are listed as for a damaged registry, written at
    // once and told.
    recover_users();
    if (impl_->entries.empty()) return;
    save_ids();
    report_repaired_damage(RepairedData::players_missing, false);
    return;
  }
  bool damaged = false;
  std::string damage;
  try {
    io::IFStream in(path, 1, state_file_mask);
    std::uint32_t count = 0;
    in.read_4(impl_->next_folder_number);
    in.read_4(count);
    impl_->entries.clear();
    impl_->names.clear();
    in.check_remaining(count * smallest_entry);
    impl_->entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Entry entry;
      io::read_string(in, entry.name);
      io::read_string(in, entry.folder);
      io::read_string(in, entry.user_file);
      place_entry(entry);
      impl_->entries.push_back(entry);
      impl_->names.insert(entry.name);
      std::uint32_t number = 0;
      if (number_of(entry.folder, number)) pass_number(*impl_, number);
    }
    // Nothing follows the last entry: bytes after it mean the count was
    // damaged, and entries would be lost with them.
    if (in.remaining() > 0) throw std::runtime_error("bytes follow the last entry");
    in.close();
  } catch (const std::exception& error) {
    damage = error.what();
    damaged = true;
  }
  // A list that repeats a player, gives two players one folder or one name,
  // or sends a player to a folder that is gone while their profile lies in
  // another, would hide a player or play over another's files: it is damaged
  // too, and mended so before anything is written.
  const auto damage_found = [&](bool found, const char* what) {
    if (found && !damaged) {
      damage = what;
      damaged = true;
    }
  };
  damage_found(drop_repeated_entries(*impl_), "a player is listed twice");
  ProfilesOnDisk profiles;
  std::vector<std::size_t> anew;
  damage_found(separate_shared_folders(*impl_, profiles, anew), "two players name one folder");
  damage_found(give_each_a_name_of_its_own(*impl_, anew), "two players have one name");
  damage_found(find_gone_folders(*impl_, profiles), "a player's folder is gone while another holds their profile");
  // A player whose profile is in no folder starts again in the new one, which
  // gets the profile at once (before the list, like every save of a player).
  for (const std::size_t i : anew) {
    User user;
    user.name = impl_->entries[i].name;
    user.folder = impl_->entries[i].folder;
    write_profile(user, impl_->entries[i]);
  }
  if (damaged) {
    // What was read before the damage stays, and every user whose folder
    // holds a whole "user.dat" joins it; this is written again at once as the
    // registry, so that every later start lists them too. A copy of the
    // damaged file is kept for the player first, and the file itself stays
    // until the repaired registry replaces it whole: a save that fails or is
    // stopped leaves it for the next start to repair again. One of which no
    // copy could be kept is not written over.
    recover_users();
    const bool kept = !keep_damaged_copy(path, damage).empty();
    if (kept) save_ids();
    else impl_->damaged_unkept[path] = damage;
    report_repaired_damage(RepairedData::players, kept);
    return;
  }
  // A whole list that leaves out a player whose folder holds their whole
  // profile (its save failed, or was stopped, after the player was made):
  // the player is listed again, the list written and the player told.
  const std::size_t listed = impl_->entries.size();
  recover_users();
  if (impl_->entries.size() == listed) return;
  save_ids();
  report_repaired_damage(RepairedData::players_unlisted, false);
}

void Users::recover_users() {
  for (const std::uint32_t number : numbered_folders_on_disk()) {
    // No number on disk is handed out again.
    pass_number(*impl_, number);
    const std::string folder = folder_of_number(number);
    if (folder_listed(*impl_, folder)) continue;
    const std::string file = user_file_in(folder);
    if (!platform::path_exists(file.c_str())) continue;
    User user;
    std::string reason;
    if (!read_profile(file, user, &reason)) {
      report_state_failure("The user of '" + folder + "' cannot be listed again", reason);
      continue;
    }
    Entry entry;
    entry.name = free_name(impl_->names, user.name);
    entry.folder = folder;
    entry.user_file = file;
    impl_->entries.push_back(entry);
    impl_->names.insert(entry.name);
  }
}

void Users::save_ids() {
  const char* path = users_id_path();
  // Cleared once the whole list is written.
  impl_->ids_unsaved = true;
  if (!copy_kept_before_write(*impl_, path, SavedData::players,
                              std::string("The users registry was not saved to ") + path,
                              "no copy of the damaged list could be kept"))
    return;
  try {
    corva::create_directories(path);
    io::OFStream out(path, 18, state_file_mask);
    out.write_4(impl_->next_folder_number);
    out.write_4(static_cast<std::uint32_t>(impl_->entries.size()));
    for (const Entry& entry : impl_->entries) {
      io::write_string(out, entry.name);
      io::write_string(out, entry.folder);
      io::write_string(out, entry.user_file);
    }
    out.close();
    impl_->ids_unsaved = false;
  } catch (const std::exception& error) {
    report_save_failure(SavedData::players, std::string("The users registry was not saved to ") + path,
                        error.what());
  }
}

boost::shared_ptr<User> Users::create_user(const std::string& name) {
  // A folder that a listed user holds, or one already on disk (a user of a
  // registry that was lost or damaged), is passed over, never handed out
  // again.
  std::uint32_t number = 0;
  if (!free_folder_number(*impl_, number)) {
    report_no_folder_left(name);
    return boost::shared_ptr<User>();
  }
  boost::shared_ptr<User> user(new User);
  user->name = name;
  const std::string folder = folder_of_number(number);
  // Makes the profiles folder; the user's own folder comes with its first save.
  corva::create_directories(folder);
  user->folder = folder;
  Entry entry;
  entry.name = name;
  entry.folder = folder;
  entry.user_file = user_file_in(folder);
  impl_->next_folder_number = number + 1;
  impl_->entries.push_back(entry);
  impl_->names.insert(name);
  save_ids();
  return user;
}

boost::shared_ptr<User> Users::read_user(const std::string& asked) {
  // A copy: the name asked for may be the listed one, which remaking the user
  // frees.
  const std::string name = asked;
  const Entry* entry = impl_->find(name);
  if (!entry) return boost::shared_ptr<User>();
  const std::string folder = user_folder(*entry);
  const std::string file = user_file_in(folder);
  const std::string recreate = "\nRecreate User: " + name + "\n\n";
  const auto fresh = [&] {
    boost::shared_ptr<User> user(new User);
    user->name = name;
    user->folder = folder;
    return user;
  };
  const bool missing = file.empty() || !platform::path_exists(file.c_str());
  if (missing && !file.empty() && holds_anything(folder)) {
    // The profile alone is lost (deleted, or a repair stopped before the new
    // one was written): the player starts again in their own folder, whose
    // saved games and kept copies stay, is told, and the new profile is
    // written at once.
    platform::debug_output(recreate.data(), recreate.size());
    boost::shared_ptr<User> user = fresh();
    save_user(user);
    report_repaired_damage(RepairedData::profile_missing, false, false);
    return user;
  }
  if (missing) {
    // Never saved (the folder empty or not made yet): the user is made anew
    // under a new folder number. One whose folder was replaced by something
    // else has lost the profile: the player is told, and the new one is
    // written at once.
    std::uint32_t number = 0;
    if (!free_folder_number(*impl_, number)) {
      // No new number is left: the user starts again in their own folder.
      if (file.empty()) {
        report_no_folder_left(name);
        return boost::shared_ptr<User>();
      }
      return fresh();
    }
    const std::string numbered = numbered_folder(entry->folder);
    const bool replaced = !numbered.empty() && !usable_folder(numbered);
    platform::debug_output(recreate.data(), recreate.size());
    delete_user(name);
    boost::shared_ptr<User> user = create_user(name);
    if (replaced && user) {
      save_user(user);
      report_repaired_damage(RepairedData::profile, false, false);
    }
    return user;
  }
  User read;
  std::string reason;
  if (read_profile(file, read, &reason)) {
    boost::shared_ptr<User> user(new User(read));
    // The saved games stay in the user's own folder, and the profile is saved
    // back under the name it is listed by, whatever the file says.
    user->folder = folder;
    user->name = name;
    return user;
  }
  platform::debug_output(recreate.data(), recreate.size());
  // A copy of the damaged profile is kept, and the profile itself stays until
  // the new one replaces it whole: a save that fails or is stopped leaves it
  // to the next start. One of which no copy can be kept is not written over
  // until one can.
  const bool kept = !keep_damaged_copy(file, reason).empty();
  if (!kept) impl_->damaged_unkept[file] = reason;
  // The folder and the saved games stay; the profile starts again.
  boost::shared_ptr<User> user = fresh();
  if (kept) save_user(user);
  // Told when the log-in that reads it is over.
  report_repaired_damage(RepairedData::profile, kept, false);
  return user;
}

void Users::save_user(const boost::shared_ptr<User>& user) {
  if (!user) return;
  if (const Entry* entry = impl_->find(user->name)) write_profile(*user, *entry);
  // After the profile: a stop between the two leaves a whole profile that the
  // next start lists again.
  save_unsaved();
}

void Users::write_profile(const User& user, const Entry& entry) {
  const std::string file = user_file_in(user_folder(entry));
  if (file.empty()) {
    report_save_failure(SavedData::progress, "The profile of " + user.name + " was not saved",
                        "its folder is not a numbered folder");
    return;
  }
  if (!copy_kept_before_write(*impl_, file, SavedData::progress,
                              "The profile of " + user.name + " was not saved to " + file,
                              "no copy of the damaged profile could be kept"))
    return;
  try {
    corva::create_directories(file);
    io::OFStream out(file.c_str(), 18, state_file_mask);
    write_user(out, user);
    out.close();
  } catch (const std::exception& error) {
    report_save_failure(SavedData::progress, "The profile of " + user.name + " was not saved to " + file,
                        error.what());
  }
}

void Users::save_unsaved() {
  if (impl_->ids_unsaved) save_ids();
  if (impl_->last_logged_unsaved) save_last_logged();
}

void Users::delete_user(const std::string& name) {
  std::vector<Entry>& entries = impl_->entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].name != name) continue;
    const std::string folder = user_folder(entries[i]);
    if (!folder.empty() && !corva::remove_tree(folder) && platform::path_exists(folder.c_str()))
      report_state_failure("The folder of " + name + " was not deleted: " + folder,
                           platform::error_text(platform::last_error()));
    entries[i] = entries.back();
    entries.pop_back();
    impl_->names.erase(name);
    break;
  }
  save_ids();
}

void Users::set_last_logged(const std::string& name) {
  impl_->last_logged = name;
  impl_->last_logged_to_save = name;
  save_last_logged();
}

const std::string& Users::last_logged() {
  load_last_logged();
  return impl_->last_logged;
}

const std::set<std::string>& Users::names() const { return impl_->names; }

void Users::load_last_logged() {
  impl_->last_logged.clear();
  const char* path = last_logged_user_path();
  if (!platform::path_exists(path)) return;
  try {
    io::IFStream in(path, 1, state_file_mask);
    std::string name;
    io::read_string(in, name);
    in.close();
    impl_->last_logged = name;
  } catch (const std::exception& error) {
    report_state_failure(std::string("The last user's name could not be read from ") + path, error.what());
  }
}

void Users::save_last_logged() {
  const char* path = last_logged_user_path();
  impl_->last_logged_unsaved = true;
  try {
    corva::create_directories(path);
    io::OFStream out(path, 18, state_file_mask);
    io::write_string(out, impl_->last_logged_to_save);
    out.close();
    impl_->last_logged_unsaved = false;
  } catch (const std::exception& error) {
    report_save_failure(SavedData::players, std::string("The last user's name was not saved to ") + path,
                        error.what());
  }
}

io::OStream& write_user(io::OStream& stream, const User& user) {
  stream.write_4(std::uint32_t(0));
  io::write_string(stream, user.name);
  io::write_string(stream, user.folder);
  stream.write_1(user.flag);
  io::write_string_set(stream, user.shown_tutorials);
  io::write_string_set(stream, user.enabled_modes);
  return stream;
}

io::IStream& read_user(io::IStream& stream, User& user) {
  std::uint32_t version = 0;  // read and not looked at
  stream.read_4(version);
  io::read_string(stream, user.name);
  io::read_string(stream, user.folder);
  stream.read_1(user.flag);
  io::read_string_set(stream, user.shown_tutorials);
  io::read_string_set(stream, user.enabled_modes);
  return stream;
}

bool tutorial_shown(const std::string& id, const User& user) { return user.shown_tutorials.count(id) != 0; }

bool survival_enabled(const User& user) {
  if (fw::config_survival_always_enabled()) return true;
  return user.enabled_modes.count("survival") != 0;
}

std::string bonus_hint_key(const std::string& name) { return "bonus_hint_" + name; }

}  // namespace lumbrel
}  // namespace corva
