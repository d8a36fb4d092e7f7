#include "game/state/Users.h"

#include <cstdint>
#include <exception>
#include <map>
#include <stdexcept>
#include <vector>

#include "corva/File.h"
#include "corva/fw/ConfigValues.h"
#include "corva/io/FStream.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "game/state/UserFolders.h"
#include "game/state/UserListRepair.h"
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

using user_folders::folder_of_number;
using user_folders::free_folder_number;
using user_folders::holds_anything;
using user_folders::number_of;
using user_folders::numbered_folder;
using user_folders::on_disk;
using user_folders::pass_number;
using user_folders::read_profile;
using user_folders::usable_folder;
using user_folders::user_file_in;
using user_folders::user_folder;

// The smallest entry of "users.id": three empty strings.
constexpr std::uint64_t smallest_entry = 12;

// The entry as it is kept: a numbered folder gets its place in the current
// profiles folder (so a moved data folder keeps working); any other stored
// folder is kept as text and never used as a path.
void place_entry(Users::Entry& entry) {
  const std::string folder = numbered_folder(entry.folder);
  if (folder.empty()) return;
  entry.folder = folder;
  entry.user_file = user_file_in(folder);
}

// The names set follows the entries.
void name_entries(Users::Impl& impl) {
  impl.names.clear();
  for (const Users::Entry& entry : impl.entries) impl.names.insert(entry.name);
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
    list_unlisted_profiles(impl_->entries, impl_->next_folder_number);
    name_entries(*impl_);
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
      if (number_of(entry.folder, number)) pass_number(impl_->next_folder_number, number);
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
  const ListRepair repair = repair_list(impl_->entries, impl_->next_folder_number);
  name_entries(*impl_);
  if (!repair.damage.empty() && !damaged) {
    damage = repair.damage;
    damaged = true;
  }
  // A player whose profile is in no folder starts again in a new one, which
  // gets the profile at once (before the list, like every save of a player),
  // while it still holds nothing.
  for (const std::size_t i : repair.fresh) {
    const Entry& entry = impl_->entries[i];
    if (holds_anything(numbered_folder(entry.folder))) continue;
    User user;
    user.name = entry.name;
    user.folder = entry.folder;
    write_profile(user, entry);
  }
  if (damaged) {
    // What was read before the damage stays, and every user whose folder
    // holds a whole "user.dat" joins it; this is written again at once as the
    // registry, so that every later start lists them too. A copy of the
    // damaged file is kept for the player first, and the file itself stays
    // until the repaired registry replaces it whole: a save that fails or is
    // stopped leaves it for the next start to repair again. One of which no
    // copy could be kept is not written over.
    list_unlisted_profiles(impl_->entries, impl_->next_folder_number);
    name_entries(*impl_);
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
  list_unlisted_profiles(impl_->entries, impl_->next_folder_number);
  name_entries(*impl_);
  if (impl_->entries.size() == listed) return;
  save_ids();
  report_repaired_damage(RepairedData::players_unlisted, false);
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
  if (!free_folder_number(impl_->entries, impl_->next_folder_number, number)) {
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
    if (!free_folder_number(impl_->entries, impl_->next_folder_number, number)) {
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
