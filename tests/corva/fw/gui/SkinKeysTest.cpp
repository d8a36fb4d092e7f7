/*
 * Tests the key store behind a skin, first on its own and then as a skin fills it from a file. One
 * test drives the store and a standard map with the same writes and compares them after each
 * round. Another covers the empty, missing and cleared states. The last writes a small XML file,
 * builds a skin from it and reads the resulting keys both directly and through the skin's look-up
 * with a default.
 */
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinKeys.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using corva::fw::Skin;
using corva::fw::SkinKeys;

// The store against a std::map and a list of first appearances: every value,
// every absent key and the order of iteration, through many growths of the
// index, with keys read again, empty keys and values, long keys and a zero
// byte inside a key.
TEST(SkinKeys, AgreesWithAMapThroughGrowthAndRepeatedKeys)
{
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 random(51);
    std::map<std::string, std::string> model;
    std::vector<std::string> first_order;
    SkinKeys keys;
    auto random_text = [&](size_t longest) {
        std::string text(random() % (longest + 1), ' ');
        // Picks single bytes, so the two-byte UTF-8 letter at the end may be split: keys and
        // values are compared as raw bytes, not as valid text.
        for (char& c : text)
            c = "ab/@x\xd0\x96"[random() % 7];
        return text;
    };
    auto set = [&](const std::string& key, const std::string& value) {
        // Must come before the write to the model, which would make every key look already known.
        if (!model.count(key))
            first_order.push_back(key);
        model[key] = value;
        keys.set(key, value);
    };
    set("", "empty key");
    set(std::string("a\0b", 3), "zero inside");
    set(std::string(300, 'k'), "");
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 800; ++i) {
            // Most keys new, some read again with another value.
            const bool again = !first_order.empty() && random() % 5 == 0;
            const std::string key = again ? first_order[random() % first_order.size()]
                                          : "root/i" + std::to_string(random() % 100000) + "/@" + random_text(6);
            set(key, random_text(40));
        }
        ASSERT_EQ(model.size(), keys.size());
        for (const auto& entry : model) {
            ASSERT_EQ(1u, keys.count(entry.first)) << entry.first;
            EXPECT_EQ(entry.second, keys.at(entry.first)) << entry.first;
            EXPECT_EQ(entry.second, keys.find(entry.first)->second) << entry.first;
        }
        // No stored key starts with "absent/", so the model's count is 0 here.
        for (int i = 0; i < 200; ++i) {
            const std::string absent = "absent/" + random_text(12);
            EXPECT_EQ(model.count(absent), keys.count(absent)) << absent;
        }
        // A rewritten key must keep its first place. The bound check protects the indexing, and
        // the final comparison catches an iteration that stops early.
        size_t at = 0;
        for (const auto& entry : keys) {
            ASSERT_LT(at, first_order.size());
            EXPECT_EQ(first_order[at], entry.first);
            EXPECT_EQ(model[first_order[at]], entry.second);
            ++at;
        }
        EXPECT_EQ(first_order.size(), at);
    }
}

TEST(SkinKeys, EmptyAndMissing)
{
    SkinKeys keys;
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(0u, keys.count("root/a/@b"));
    EXPECT_TRUE(keys.find("root/a/@b") == keys.end());
    EXPECT_TRUE(keys.begin() == keys.end());
    EXPECT_THROW(keys.at("root/a/@b"), std::out_of_range);
    keys.set("root/a/@b", "1");
    EXPECT_THROW(keys.at("root/a/@c"), std::out_of_range);
    // The store must be usable again after clearing, with the old value gone.
    keys.clear();
    EXPECT_EQ(0u, keys.count("root/a/@b"));
    keys.set("root/a/@b", "2");
    EXPECT_EQ("2", keys.at("root/a/@b"));
}

// A skin file whose element comes twice keeps the later values; the keys of
// nested and sibling elements are their paths.
TEST(SkinKeys, SkinFileKeysAndLaterValues)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("corva-skin-keys-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "skin.xml").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // skin reads it.
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                           "<root>\n"
                           "  <a x=\"1\" y=\"2\"><b z=\"3\"/></a>\n"
                           "  <a x=\"10\" w=\"&#1046;\"/>\n"
                           "  <c x=\"\"/>\n"
                           "</root>\n";
    Skin skin(nullptr, file, "en", true);
    // The second "a" replaces x (1 becomes 10), adds w and leaves y at 2. The reference &#1046; is
    // stored as the UTF-8 bytes d0 96.
    const std::map<std::string, std::string> expected = {{"root/a/@x", "10"},    {"root/a/@y", "2"},
                                                         {"root/a/b/@z", "3"},   {"root/a/@w", "\xd0\x96"},
                                                         {"root/c/@x", ""}};
    // The loop below would miss surplus keys; the size rules them out.
    EXPECT_EQ(expected.size(), skin.keys().size());
    for (const auto& entry : expected)
        EXPECT_EQ(entry.second, skin.keys().at(entry.first)) << entry.first;
    EXPECT_EQ("10", skin.skin_value("root/a", "x", "none"));
    // The default stands in only for an absent attribute; a present but empty one yields the empty
    // string.
    EXPECT_EQ("none", skin.skin_value("root/a", "v", "none"));
    EXPECT_EQ("", skin.skin_value("root/c", "x", "none"));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace
