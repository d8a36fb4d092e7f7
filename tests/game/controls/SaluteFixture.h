#pragma once
// The pieces of the salute, burst and fader tests: the generated cell skin
// with the salute's text position, the test image font, star animations and
// particle pictures made in memory, ".psi" records written into a private
// folder the test runs in, and a recording sound player.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "corva/Rand.h"
#include "framework/fonts/ImageFont.h"
#include "game/board/GameSound.h"
#include "tests/framework/fonts/FontsTestSupport.h"
#include "tests/game/board/CellSkinFixture.h"

namespace salute_test {

// One ".psi" record, written field by field, little-endian. Speeds and
// accelerations in pixels per second (per second).
struct PsiRecord {
  int32_t emission = 0;
  float lifetime = 0, life_min = 0, life_max = 0, direction = 0, spread = 0;
  bool relative = false;
  float speed_min = 0, speed_max = 0, gravity_min = 0, gravity_max = 0;
  float radial_min = 0, radial_max = 0, tangential_min = 0, tangential_max = 0;
  float size_start = 1, size_end = 1, size_variation = 0;
  float spin_start = 0, spin_end = 0, spin_variation = 0;
  float colour_start[4] = {1, 1, 1, 1};
  float colour_end[4] = {1, 1, 1, 1};
  float colour_variation = 0, alpha_variation = 0;
};

inline void put_u32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void put_f32(uint8_t* p, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(p, v);
}

inline void write_psi(const std::string& path, const PsiRecord& r) {
  uint8_t b[128] = {};
  put_u32(b + 4, uint32_t(r.emission));
  const float head[] = {r.lifetime, r.life_min, r.life_max, r.direction, r.spread};
  for (int i = 0; i < 5; ++i) put_f32(b + 8 + 4 * i, head[i]);
  b[28] = r.relative ? 1 : 0;
  const float body[] = {r.speed_min,      r.speed_max,      r.gravity_min, r.gravity_max,
                        r.radial_min,     r.radial_max,     r.tangential_min,
                        r.tangential_max, r.size_start,     r.size_end,    r.size_variation,
                        r.spin_start,     r.spin_end,       r.spin_variation};
  for (int i = 0; i < 14; ++i) put_f32(b + 32 + 4 * i, body[i]);
  for (int i = 0; i < 4; ++i) {
    put_f32(b + 88 + 4 * i, r.colour_start[i]);
    put_f32(b + 104 + 4 * i, r.colour_end[i]);
  }
  put_f32(b + 120, r.colour_variation);
  put_f32(b + 124, r.alpha_variation);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b), sizeof b);
}

// The trail: a stream for 1 s of particles that live 0.1 to 0.2 s; the
// burst: one puff of particles that live 0.3 to 0.5 s.
inline PsiRecord trail_record(float lifetime = 1.0f) {
  PsiRecord r;
  r.emission = 100;
  r.lifetime = lifetime;
  r.life_min = 0.1f;
  r.life_max = 0.2f;
  r.speed_min = r.speed_max = 20;
  r.spread = 1;
  return r;
}
inline PsiRecord burst_record() {
  PsiRecord r;
  r.emission = 2000;
  r.lifetime = 0.05f;
  r.life_min = 0.3f;
  r.life_max = 0.5f;
  r.spread = 6.2831853f;
  r.speed_min = 100;
  r.speed_max = 200;
  return r;
}

const char* const star_prefix = "root/main_menu/cursor_menu_star/t";
const int star_size = 8;
const uint32_t star_colour = 0xFFFFFF60u;
const int target_x = 390, target_y = 260;

struct SaluteScopes : board_test::CellSkinScopes {
  void SetUp() override {
    board_test::CellSkinScopes::SetUp();
    // The ".psi" files are read from "data/particles" of the current folder:
    // each test has its own.
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    run_folder = here;
    ASSERT_EQ(0, chdir(folder.c_str()));
    mkdir("data", 0700);
    mkdir("data/particles", 0700);
    write_psi("data/particles/salute_shoot.psi", trail_record());
    write_psi("data/particles/salute_explosion.psi", burst_record());

    font.reset(new Pax::ImageFont(&host, fontstest::test_font_path()));
    loaders->fonts["root/level_complete_text/font"] = font;
    loaders->images["particles/level_complete_salute/shoot"] =
        board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
    loaders->images["particles/level_complete_salute"] =
        board_test::make_picture(4, 4, 0xFFFFFFFFu, board_test::flat_pixel);
    corva::properties::PropertyManager* common =
        selecter->manager(corva::fw::common_property_manager_id);
    for (int i = 0; i < 4; ++i) {
      const std::string id = star_prefix + std::to_string(i);
      loaders->images[id] =
          board_test::make_picture(star_size, star_size, star_colour, board_test::flat_pixel);
      add(common, id, "play_time", "10");
    }
    write_file(folder + "/en.xml", "<root><level_complete text_1=\"Level\" text_2=\"complete!\"/></root>");
    std::string xml = board_test::cell_skin_xml();
    xml.insert(xml.rfind("</root>"), "<level_complete_text position=\"" + std::to_string(target_x) + "," +
                                          std::to_string(target_y) + "\"/>");
    make_skin(xml);

    corva::lumbrel::set_game_sound_player([this](const std::string& path) { sounds.push_back(path); });
    corva::srand(11);
  }
  void TearDown() override {
    corva::lumbrel::set_game_sound_player(corva::lumbrel::GameSoundPlayer());
    font.reset();
    if (!run_folder.empty()) {
      EXPECT_EQ(0, chdir(run_folder.c_str()));
    }
    board_test::CellSkinScopes::TearDown();
  }
  // The number of times the sound played.
  int played(const std::string& name) const {
    int n = 0;
    for (const std::string& s : sounds) n += s == "data/sounds" + name;
    return n;
  }

  std::string run_folder;
  fontstest::TestHost host;
  boost::shared_ptr<Pax::Font> font;
  std::vector<std::string> sounds;
};

}  // namespace salute_test
