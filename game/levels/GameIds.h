#pragma once
// The game's fixed identifier strings: the keys of the one-time tutorials kept
// in a user's shown-tutorial set, the property-manager ids of the GUI layer and
// the folder of the game's sounds.

#include <string>

namespace corva {
namespace fw {

// Defined with the property manager selecter (library corva_properties).
extern const char* const common_property_manager_id;
extern const char* const lang_property_manager_id;

}  // namespace fw

namespace lumbrel {

inline const std::string tutorial_dialog_page = "dialog_page";
inline const std::string tutorial_first_screen = "first_screen";
inline const std::string tutorial_bouquets_buers_order = "bouquets_buers_order";
inline const std::string tutorial_bouquets_buers_comb = "bouquets_buers_comb";
inline const std::string tutorial_bouquets_first_comb = "bouquets_first_comb";
inline const std::string tutorial_bouquets_gold = "bouquets_gold";
inline const std::string tutorial_ill_flower = "ill_flower";
inline const std::string tutorial_butterfly = "butterfly";
inline const std::string tutorial_dead_flower = "dead_flower";
inline const std::string tutorial_clear_web = "clear_web";
inline const std::string tutorial_clear_weed = "clear_weed";
inline const std::string tutorial_clear_weed_fairy = "clear_weed_fairy";
inline const std::string tutorial_puzzle = "puzzle_tutorial";
inline const std::string tutorial_shoot_flowers_mode = "shoot_flowers_mode";
inline const std::string tutorial_find_pairs_mode = "find_pairs_mode";
inline const std::string tutorial_cut_bonus = "cut_bonus";
inline const std::string tutorial_heal_all_bonus = "heal_all_bonus";
inline const std::string tutorial_whirl_bonus = "whirl_bonus";
inline const std::string tutorial_snow = "snow";
inline const std::string tutorial_born_ice = "born_ice";

// Every game sound path is this folder followed by a name beginning with "/".
inline const std::string sounds_folder = "data/sounds";

}  // namespace lumbrel
}  // namespace corva
