// The repairs of a damaged players' list. Whatever damages meet, and in
// whatever order the repairs below meet them, each keeps these rules:
// - No player is hidden: every numbered folder holding a whole profile, and
//   every listed folder holding anything, is listed after the repair.
// - No folder holding anything is written over: a fresh profile goes only to
//   a folder that holds nothing (a new one); an entry given such a folder is
//   not matched again to another, and no folder is given to two entries.
// - Each player is listed under the name of their own profile when that name
//   is free and one a new player could take: no player is reached under
//   another's name, and no empty player is made for a player whose profile is
//   on disk.
// - The player is told once: the repaired list is written at once (by the
//   list itself), so the next start finds it whole and says nothing.

#include "game/state/UserListRepair.h"

#include <algorithm>
#include <map>
#include <utility>

#include "corva/Strings.h"
#include "game/state/StateFiles.h"
#include "game/state/UserFolders.h"
#include "platform/Files.h"

namespace corva {
namespace lumbrel {

namespace user_list_repair_cpp {

using namespace user_folders;

// The name itself when `taken` says it is free, otherwise the first free of
// "name (2)", "name (3)" and so on.
template <typename Taken>
std::string free_name(const std::string& name, Taken taken) {
  if (!taken(name)) return name;
  for (std::uint64_t n = 2;; ++n) {
    const std::string candidate = name + " (" + std::to_string(n) + ")";
    if (!taken(candidate)) return candidate;
  }
}

// Whether a new player could take the name: whole text, not blank.
bool fit_for_a_new_player(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return false;
  const std::wstring wide = widen(name);
  return narrow(wide) == name && !is_blank_text(wide);
}

// The whole profiles of the numbered folders on disk, each with its folder,
// read once, when first asked for: a repair asks for them entry by entry.
class ProfilesOnDisk {
 public:
  // The name the whole profile of the folder holds; false when there is none.
  bool name_in(const std::string& folder, std::string& name) {
    for (const auto& profile : all())
      if (profile.first == folder) {
        name = profile.second;
        return true;
      }
    return false;
  }
  // The first folder by number that no entry names whose whole profile names
  // the player; empty when there is none.
  std::string unlisted_naming(const std::vector<Users::Entry>& entries, const std::string& name) {
    return first_naming(name, [&](const std::string& folder) { return !folder_listed(entries, folder); });
  }
  // Whether a folder but the one given holds a whole profile naming the player.
  bool naming_elsewhere(const std::string& folder, const std::string& name) {
    return !first_naming(name, [&](const std::string& other) { return other != folder; }).empty();
  }
  // Whether an entry but the one given lists a folder whose whole profile
  // names the player.
  bool listed_naming(const std::vector<Users::Entry>& entries, std::size_t self, const std::string& name) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string held;
      if (i != self && name_in(numbered_folder(entries[i].folder), held) && held == name) return true;
    }
    return false;
  }
  // Whether any whole profile names the player.
  bool any_naming(const std::string& name) {
    return !first_naming(name, [](const std::string&) { return true; }).empty();
  }

 private:
  // The first folder by number whose whole profile names the player and
  // that `fits`; empty when there is none.
  template <typename Fits>
  std::string first_naming(const std::string& name, Fits fits) {
    for (const auto& profile : all())
      if (profile.second == name && fits(profile.first)) return profile.first;
    return std::string();
  }
  const std::vector<std::pair<std::string, std::string>>& all() {
    if (!read_) {
      for (const std::uint32_t number : numbered_folders_on_disk()) {
        const std::string folder = folder_of_number(number);
        User user;
        if (read_profile(user_file_in(folder), user)) profiles_.push_back(std::make_pair(folder, user.name));
      }
      read_ = true;
    }
    return profiles_;
  }

  bool read_ = false;
  std::vector<std::pair<std::string, std::string>> profiles_;
};

// An entry that repeats an earlier one, name and folder alike, stands for the
// same player: it is dropped. True when any was.
bool drop_repeated_entries(std::vector<Users::Entry>& entries) {
  const std::size_t before = entries.size();
  std::vector<Users::Entry> kept;
  for (const Users::Entry& entry : entries) {
    const bool repeated = std::any_of(kept.begin(), kept.end(), [&](const Users::Entry& earlier) {
      return earlier.name == entry.name && earlier.folder == entry.folder;
    });
    if (!repeated) kept.push_back(entry);
  }
  entries.swap(kept);
  return entries.size() != before;
}

// Drops the entries marked, and keeps the indices in `fresh` on theirs.
void drop_marked(std::vector<Users::Entry>& entries, const std::vector<bool>& dropped,
                 std::vector<std::size_t>& fresh) {
  std::vector<Users::Entry> kept;
  std::vector<std::size_t> index(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    index[i] = kept.size();
    if (!dropped[i]) kept.push_back(entries[i]);
  }
  for (std::size_t& i : fresh) i = index[i];
  entries.swap(kept);
}

// An entry whose numbered folder is not on disk, while a folder the list does
// not name holds a whole profile naming it, is listed with that folder; while
// another entry lists the folder whose whole profile names it, it stands for
// that player and is dropped. Run before any entry is given a new folder,
// which is not on disk until its profile is written. True when any was.
bool find_gone_folders(std::vector<Users::Entry>& entries, ProfilesOnDisk& profiles) {
  std::vector<bool> dropped(entries.size(), false);
  bool found = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Users::Entry& entry = entries[i];
    const std::string folder = numbered_folder(entry.folder);
    if (folder.empty() || on_disk(folder)) continue;
    const std::string own = profiles.unlisted_naming(entries, entry.name);
    if (own.empty()) {
      dropped[i] = profiles.listed_naming(entries, i, entry.name);
      found = found || dropped[i];
      continue;
    }
    entry.folder = own;
    entry.user_file = user_file_in(own);
    found = true;
  }
  std::vector<std::size_t> none;
  drop_marked(entries, dropped, none);
  return found;
}

// Two entries never share a folder. The one whose name that folder's whole
// profile holds keeps it. When it holds none, the first in registry order
// whose whole profile lies in no other folder does; when none such is there
// and the folder holds anything, it stays listed: the first that has no
// unlisted folder of its own to go to keeps it, or else the first. Every
// other goes to the
// unlisted folder whose whole profile names it; is dropped when another entry
// lists the folder whose whole profile names it (it stands for a player
// listed with their profile); or else goes to a new folder of its own,
// holding nothing, whose entry's index is put in `fresh`. True when any
// shared.
bool separate_shared_folders(std::vector<Users::Entry>& entries, std::uint32_t& next_folder_number,
                             ProfilesOnDisk& profiles, std::vector<std::size_t>& fresh) {
  std::map<std::string, std::vector<std::size_t>> by_folder;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string folder = numbered_folder(entries[i].folder);
    if (!folder.empty()) by_folder[folder].push_back(i);
  }
  std::vector<std::size_t> moved;
  for (const auto& shared : by_folder) {
    if (shared.second.size() < 2) continue;
    std::string owner;
    const bool whole = profiles.name_in(shared.first, owner);
    std::size_t keeper = entries.size();
    for (const std::size_t i : shared.second) {
      const std::string& name = entries[i].name;
      if (whole ? name == owner : !profiles.naming_elsewhere(shared.first, name)) {
        keeper = i;
        break;
      }
    }
    if (keeper == entries.size() && !whole && holds_anything(shared.first)) {
      keeper = shared.second.front();
      for (const std::size_t i : shared.second)
        if (profiles.unlisted_naming(entries, entries[i].name).empty()) {
          keeper = i;
          break;
        }
    }
    for (const std::size_t i : shared.second)
      if (i != keeper) moved.push_back(i);
  }
  if (moved.empty()) return false;
  std::sort(moved.begin(), moved.end());
  for (const std::size_t i : moved) entries[i].folder = entries[i].user_file = std::string();
  std::vector<bool> dropped(entries.size(), false);
  for (const std::size_t i : moved) {
    Users::Entry& entry = entries[i];
    entry.folder = profiles.unlisted_naming(entries, entry.name);
    if (entry.folder.empty() && profiles.listed_naming(entries, i, entry.name)) {
      dropped[i] = true;
      continue;
    }
    std::uint32_t number = 0;
    if (entry.folder.empty() && free_folder_number(entries, next_folder_number, number)) {
      entry.folder = folder_of_number(number);
      next_folder_number = number + 1;
      fresh.push_back(i);
    }
    entry.user_file = user_file_in(entry.folder);
  }
  drop_marked(entries, dropped, fresh);
  return true;
}

// Two entries never share a name, which alone finds a player. Of entries of
// one name, the first whose folder's whole profile holds that name keeps it.
// Every other whose whole profile names a player, with a name a new player
// could take, is listed under that name when it is free. Then each of the
// rest keeps the name only when no entry has it and no whole profile on disk
// holds it. A name that is not free is made free with " (2)" and so on,
// passing over the names whole profiles hold. Entries in `fresh` have no
// profile yet. True when any shared.
bool give_each_a_name_of_its_own(std::vector<Users::Entry>& entries, ProfilesOnDisk& profiles,
                                 const std::vector<std::size_t>& fresh) {
  const auto profile_name = [&](std::size_t i, std::string& name) {
    if (std::find(fresh.begin(), fresh.end(), i) != fresh.end()) return false;
    return profiles.name_in(numbered_folder(entries[i].folder), name);
  };
  std::map<std::string, std::vector<std::size_t>> by_name;
  for (std::size_t i = 0; i < entries.size(); ++i) by_name[entries[i].name].push_back(i);
  std::set<std::string> taken;
  std::vector<std::size_t> renamed;
  for (const auto& one : by_name) {
    std::size_t keeper = one.second.size() == 1 ? one.second.front() : entries.size();
    for (const std::size_t i : one.second) {
      std::string name;
      if (keeper == entries.size() && profile_name(i, name) && name == one.first) keeper = i;
    }
    if (keeper != entries.size()) taken.insert(one.first);
    for (const std::size_t i : one.second)
      if (i != keeper) renamed.push_back(i);
  }
  if (renamed.empty()) return false;
  std::sort(renamed.begin(), renamed.end());
  const auto unheld = [&](const std::string& name) {
    return free_name(name, [&](const std::string& candidate) {
      return taken.count(candidate) != 0 || profiles.any_naming(candidate);
    });
  };
  std::vector<std::size_t> rest;
  for (const std::size_t i : renamed) {
    std::string name;
    if (!profile_name(i, name) || !fit_for_a_new_player(name)) {
      rest.push_back(i);
      continue;
    }
    entries[i].name = taken.count(name) ? unheld(name) : name;
    taken.insert(entries[i].name);
  }
  for (const std::size_t i : rest) {
    const std::string name = entries[i].name;
    entries[i].name = taken.count(name) || profiles.any_naming(name) ? unheld(name) : name;
    taken.insert(entries[i].name);
  }
  return true;
}

}  // namespace user_list_repair_cpp

ListRepair repair_list(std::vector<Users::Entry>& entries, std::uint32_t& next_folder_number) {
  using namespace user_list_repair_cpp;
  ListRepair repair;
  ProfilesOnDisk profiles;
  const auto found = [&](bool yes, const char* what) {
    if (yes && repair.damage.empty()) repair.damage = what;
  };
  found(drop_repeated_entries(entries), "a player is listed twice");
  found(find_gone_folders(entries, profiles), "a player's folder is gone while another holds their profile");
  found(separate_shared_folders(entries, next_folder_number, profiles, repair.fresh), "two players name one folder");
  found(give_each_a_name_of_its_own(entries, profiles, repair.fresh), "two players have one name");
  return repair;
}

void list_unlisted_profiles(std::vector<Users::Entry>& entries, std::uint32_t& next_folder_number) {
  using namespace user_folders;
  std::set<std::string> names;
  for (const Users::Entry& entry : entries) names.insert(entry.name);
  for (const std::uint32_t number : numbered_folders_on_disk()) {
    // No number on disk is handed out again.
    pass_number(next_folder_number, number);
    const std::string folder = folder_of_number(number);
    if (folder_listed(entries, folder)) continue;
    const std::string file = user_file_in(folder);
    if (!platform::path_exists(file.c_str())) continue;
    User user;
    std::string reason;
    if (!read_profile(file, user, &reason)) {
      report_state_failure("The user of '" + folder + "' cannot be listed again", reason);
      continue;
    }
    Users::Entry entry;
    entry.name = user_list_repair_cpp::free_name(
        user.name, [&](const std::string& candidate) { return names.count(candidate) != 0; });
    entry.folder = folder;
    entry.user_file = file;
    entries.push_back(entry);
    names.insert(entry.name);
  }
}

}  // namespace lumbrel
}  // namespace corva
