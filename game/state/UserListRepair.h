#pragma once
// The repairs of a damaged players' list ("users.id"): entries listed twice,
// two entries naming one folder or one name, an entry whose folder is gone,
// and the players whose whole profile lies in a folder no entry names.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "game/state/Users.h"

namespace corva {
namespace lumbrel {

// What the repair of a list found and did.
struct ListRepair {
  // The first damage found; empty when the list needed no repair.
  std::string damage;
  // The entries given a new folder, which holds nothing: each gets a fresh
  // profile, written before the list.
  std::vector<std::size_t> fresh;
};

// Mends the entries read from the list in place, and moves the next folder
// number past every folder handed out.
ListRepair repair_list(std::vector<Users::Entry>& entries, std::uint32_t& next_folder_number);

// Lists the players of the numbered folders that no entry names and that
// hold a whole profile, under the name in it (or "name (2)" and so on when an
// entry has that name), and moves the next folder number past every numbered
// folder on disk.
void list_unlisted_profiles(std::vector<Users::Entry>& entries, std::uint32_t& next_folder_number);

}  // namespace lumbrel
}  // namespace corva
