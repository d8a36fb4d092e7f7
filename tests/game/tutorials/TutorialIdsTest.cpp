// The one-time tutorial ids are stored in the users' files and compared as
// exact strings: each constant is the text of the table, and no two are
// alike.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "corva/fw/gui/GuiConstants.h"
#include "game/levels/GameIds.h"

namespace {

using namespace corva::lumbrel;

// Walks a table that pairs a reference to each id constant with the literal it must equal, so a
// changed constant fails against its row. The same walk collects the ids in a set to catch two
// constants with one text. An id is checked only once it has a row here. After the walk, three
// more shared names are pinned to their literals.
TEST(TutorialIds, AreTheExactTexts) {
  const struct {
    const std::string& id;
    const char* text;
  } table[] = {
      {tutorial_dialog_page, "dialog_page"},
      {tutorial_first_screen, "first_screen"},
      {tutorial_bouquets_buers_order, "bouquets_buers_order"},
      {tutorial_bouquets_buers_comb, "bouquets_buers_comb"},
      {tutorial_bouquets_first_comb, "bouquets_first_comb"},
      {tutorial_bouquets_gold, "bouquets_gold"},
      {tutorial_ill_flower, "ill_flower"},
      {tutorial_butterfly, "butterfly"},
      {tutorial_dead_flower, "dead_flower"},
      {tutorial_clear_web, "clear_web"},
      {tutorial_clear_weed, "clear_weed"},
      {tutorial_clear_weed_fairy, "clear_weed_fairy"},
      {tutorial_puzzle, "puzzle_tutorial"},
      {tutorial_shoot_flowers_mode, "shoot_flowers_mode"},
      {tutorial_find_pairs_mode, "find_pairs_mode"},
      {tutorial_cut_bonus, "cut_bonus"},
      {tutorial_heal_all_bonus, "heal_all_bonus"},
      {tutorial_whirl_bonus, "whirl_bonus"},
      {tutorial_snow, "snow"},
      {tutorial_born_ice, "born_ice"},
  };
  std::set<std::string> seen;
  for (const auto& row : table) {
    EXPECT_EQ(row.text, row.id);
    // insert() gives false when the set already holds the string, so the second of two equal ids
    // fails and prints its text.
    EXPECT_TRUE(seen.insert(row.id).second) << row.text;
  }
  EXPECT_EQ("data/sounds", sounds_folder);
  EXPECT_EQ("common_property_manager_id", corva::fw::names::common_property_manager_id);
  EXPECT_EQ("lang_property_manager_id", corva::fw::names::lang_property_manager_id);
}

}  // namespace
