#pragma once
// The players' numbered folders in the profiles folder: where a stored folder
// lies, what a folder holds, which number a new player may take, and the
// whole profile a folder holds. Shared by the players' list and its repairs.

#include <cstdint>
#include <string>
#include <vector>

#include "game/state/Users.h"

namespace corva {
namespace lumbrel {
namespace user_folders {

// The highest folder number.
constexpr std::uint32_t last_number = 0xFFFFFFFFu;

// The user folder a stored folder stands for: the profiles folder + "/" +
// the stored folder's last component, which must be a decimal number
// without leading zeros that fits 32 bits. Empty for anything else.
std::string numbered_folder(const std::string& stored);
// A user folder is read, written or emptied only while it is a real folder
// (or missing): a link or a file in its place is nobody's folder.
bool usable_folder(const std::string& folder);
// The user folder of an entry when it may be used; empty otherwise.
std::string user_folder(const Users::Entry& entry);
std::string folder_of_number(std::uint32_t number);
// The number of a numbered user folder; false for any other folder.
bool number_of(const std::string& folder, std::uint32_t& number);
// The folder's "user.dat"; empty for no folder.
std::string user_file_in(const std::string& folder);
// Anything at the path, a link to nowhere included.
bool on_disk(const std::string& path);
// Whether a folder holds anything at all.
bool holds_anything(const std::string& folder);
// The numbers of the user folders in the profiles folder, ascending: real
// folders (not links) named by a decimal number as user folders are.
std::vector<std::uint32_t> numbered_folders_on_disk();
bool folder_listed(const std::vector<Users::Entry>& entries, const std::string& folder);

// The next folder number goes past the number of a folder in use; past the
// highest it stays there, and the search for a free number goes round.
void pass_number(std::uint32_t& next_folder_number, std::uint32_t number);
// The folder number a new user gets: the first from the next folder number
// up, then on from 0, that no listed user holds and that nothing on disk has
// (so its folder holds nothing); false only when every number is taken.
bool free_folder_number(const std::vector<Users::Entry>& entries, std::uint32_t next_folder_number,
                        std::uint32_t& free);

// Reads the whole "user.dat" at the path; false, with the reason, when there
// is none or it cannot be read in full.
bool read_profile(const std::string& file, User& user, std::string* reason = nullptr);

}  // namespace user_folders
}  // namespace lumbrel
}  // namespace corva
