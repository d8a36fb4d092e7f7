#pragma once
// The shipped data folder as the program reads it: the tests run in the
// folder, and the skin, texts and property files of a language are loaded
// over a resource manager that reads the real files. Nothing is written back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "corva/fw/LanguageText.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/properties/PropertyManager.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "framework/resource/ResourceManager.h"
#include "tests/framework/fonts/FontsTestSupport.h"

namespace content_test {

using corva::fw::Skin;

const char* const game_dir = CORVA_GAME_DATA_DIR;

inline std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The program runs in its data folder; the manifest and the skin name files
// relative to it.
struct InGameFolder : ::testing::Test {
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    previous = buffer;
    ASSERT_EQ(chdir(game_dir), 0) << game_dir;
  }
  void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }
  std::string previous;
};

// The languages of the data folder: each folder under xml/ that holds its
// skin (xml/LANG/skin_LANG.xml), sorted.
inline std::vector<std::string> shipped_languages() {
  std::vector<std::string> languages;
  for (const auto& entry : std::filesystem::directory_iterator("xml")) {
    const std::string lang = entry.path().filename().string();
    if (entry.is_directory() && std::filesystem::is_regular_file(entry.path() / ("skin_" + lang + ".xml")))
      languages.push_back(lang);
  }
  std::sort(languages.begin(), languages.end());
  return languages;
}

// The skins, property files and manifest of a language (at first "en") as
// start-up makes them, over a resource manager that loads the real files.
// Nothing is written back: the property managers are read-only.
struct ShippedSkin : InGameFolder {
  void SetUp() override {
    InGameFolder::SetUp();
    open_language("en");
  }
  void TearDown() override {
    close_language();
    InGameFolder::TearDown();
  }
  void open_language(const std::string& lang) {
    using namespace corva::fw;
    const std::string folder = "xml/" + lang + "/";
    selecter.reset(new PropertyManagerSelecter);
    selecter->set_read_only();
    selecter->register_property_manager(names::lang_property_manager_id, folder + "properties_" + lang + ".xml");
    selecter->register_property_manager(names::common_property_manager_id, "xml/properties.xml");
    PropertyManagerSelecter::set_instance(selecter);
    Skin::set_language(lang.c_str());
    Skin::set_skin_file((folder + "skin_" + lang + ".xml").c_str());
    Skin::set_language_text_file((folder + lang + ".xml").c_str());
    Skin::set_resources_file("xml/resource.xml");
    Skin::set_local_resources_file("");
    Skin::set_data_root("data/");
    Skin::set_design_size(800, 600);
    Skin::set_lazy_resources(false);
    manager.reset(new Pax::ResourceManager(&host));
    Skin::create(manager.get());
    Skin::set_common_skin_file("xml/properties.xml");
    Skin::create_common(manager.get());
    corva::fw::LanguageText::set_save_enabled_all(false);
  }
  void close_language() {
    Skin::destroy();
    Skin::destroy_common();
    corva::fw::LanguageText::close_all();
    manager.reset();
    corva::fw::PropertyManagerSelecter::set_instance(boost::shared_ptr<corva::fw::PropertyManagerSelecter>());
    selecter.reset();
  }
  corva::properties::PropertyManager* scope(const std::string& id) { return selecter->manager(id); }
  bool has_property(const std::string& id, const std::string& set, const std::string& name) {
    corva::properties::PropertyManager* m = scope(id);
    corva::properties::Properties* s = m ? m->properties(set) : nullptr;
    return s && s->property(name);
  }

  fontstest::TestHost host;
  std::unique_ptr<Pax::ResourceManager> manager;
  boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
};

}  // namespace content_test
