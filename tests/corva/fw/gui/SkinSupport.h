#pragma once
// Pieces shared by the skin tests: a skin file in a private folder and the two property scopes.

#include "tests/corva/fw/properties/Scopes.h"

#include "corva/fw/gui/Skin.h"

#include <string>

namespace skin_test {

// The two property managers over files of a private folder, and settings that point the main
// skin at "skin.xml" there. Every skin made is destroyed afterwards.
struct SkinScopes : props_test::Scopes {
    void SetUp() override
    {
        props_test::Scopes::SetUp();
        using corva::fw::Skin;
        Skin::set_language("en");
        Skin::set_skin_file((folder + "/skin.xml").c_str());
        Skin::set_common_skin_file((folder + "/common_skin.xml").c_str());
        Skin::set_language_text_file((folder + "/en.xml").c_str());
        Skin::set_resources_file(folder + "/resource.xml");
        Skin::set_data_root("data/");
        Skin::set_lazy_resources(false);
    }
    void TearDown() override
    {
        corva::fw::Skin::destroy();
        corva::fw::Skin::destroy_common();
        props_test::Scopes::TearDown();
    }
    // Writes the main skin file and makes the main skin.
    corva::fw::Skin* make_skin(const std::string& body)
    {
        write_file(folder + "/skin.xml", body);
        corva::fw::Skin::create(nullptr);
        return corva::fw::skin();
    }
};

} // namespace skin_test
