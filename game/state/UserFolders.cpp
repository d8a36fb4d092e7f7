/*
 * Turns the folder text stored for a player into a path under the current profiles folder, and
 * answers from the disk and the given entries whether such a folder exists, holds anything, is
 * listed or is free. Paths are rebuilt by numbered_folder from the last component alone, so
 * whatever else the stored text holds is dropped. No state is kept between calls: each looks at
 * the disk anew, and an answer holds only until something there changes.
 */
#include "game/state/UserFolders.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <set>

#include "corva/io/FStream.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"

namespace corva {
namespace lumbrel {
namespace user_folders {

std::string numbered_folder(const std::string& stored) {
  const std::size_t slash = stored.find_last_of("/\\");
  const std::string last = slash == std::string::npos ? stored : stored.substr(slash + 1);
  // Ten digits at most keep the sum below far from 64-bit overflow; "4294967296" passes here and
  // is refused by the range check. "old/12" gives number 12, "007" gives nothing.
  if (last.empty() || last.size() > 10 || (last.size() > 1 && last[0] == '0')) return std::string();
  std::uint64_t value = 0;
  for (const char c : last) {
    if (c < '0' || c > '9') return std::string();
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return std::string();
  return profiles_folder() + "/" + last;
}

bool usable_folder(const std::string& folder) {
  struct stat st {};
  if (folder.empty()) return false;
  // lstat does not follow links, so a link to a folder is refused too. Any lstat failure counts as
  // missing.
  return ::lstat(folder.c_str(), &st) != 0 || S_ISDIR(st.st_mode);
}

std::string user_folder(const Users::Entry& entry) {
  const std::string folder = numbered_folder(entry.folder);
  return usable_folder(folder) ? folder : std::string();
}

std::string folder_of_number(std::uint32_t number) { return profiles_folder() + "/" + std::to_string(number); }

bool number_of(const std::string& folder, std::uint32_t& number) {
  const std::string numbered = numbered_folder(folder);
  if (numbered.empty()) return false;
  // stoul cannot throw or lose digits here: numbered_folder let through only digits up to
  // 4294967295.
  number = static_cast<std::uint32_t>(std::stoul(numbered.substr(numbered.find_last_of('/') + 1)));
  return true;
}

std::string user_file_in(const std::string& folder) { return folder.empty() ? folder : folder + "/user.dat"; }

bool on_disk(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool holds_anything(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened counts as holding nothing.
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
  // readdir gives no set order.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Compares exact text, so an entry's folder must already have the form numbered_folder gives; a
// bare "12" matches nothing.
bool folder_listed(const std::vector<Users::Entry>& entries, const std::string& folder) {
  for (const Users::Entry& entry : entries)
    if (entry.folder == folder) return true;
  return false;
}

void pass_number(std::uint32_t& next_folder_number, std::uint32_t number) {
  // With next 5, number 7 gives 8 and number 3 leaves 5; adding 1 to the highest would wrap to 0.
  if (number >= next_folder_number) next_folder_number = number == last_number ? number : number + 1;
}

bool free_folder_number(const std::vector<Users::Entry>& entries, std::uint32_t next_folder_number,
                        std::uint32_t& free) {
  std::set<std::uint32_t> listed;
  for (const Users::Entry& entry : entries) {
    std::uint32_t number = 0;
    if (number_of(entry.folder, number)) listed.insert(number);
  }
  std::uint32_t number = next_folder_number;
  // The counter is 64 bits wide because a 32-bit one could never pass last_number and end the
  // loop; number itself wraps from the highest to 0.
  for (std::uint64_t tried = 0; tried <= last_number; ++tried, ++number) {
    if (listed.count(number) || on_disk(folder_of_number(number))) continue;
    free = number;
    return true;
  }
  return false;
}

bool read_profile(const std::string& file, User& user, std::string* reason) {
  try {
    io::IFStream in(file.c_str(), 1, state_file_mask);
    // Fills the caller's user directly, so after a failure it may hold some fields already read.
    lumbrel::read_user(in, user);
    in.close();
    return true;
  } catch (const std::exception& error) {
    if (reason) *reason = error.what();
    return false;
  }
}

}  // namespace user_folders
}  // namespace lumbrel
}  // namespace corva
