// The reason of a failed save as the player reads it: the system's own words
// of a real failed write, without the file name the error text carries, and
// a long reason cut between words.

#include "game/state/StateFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "corva/io/FStream.h"
#include "tests/support/TempFolder.h"

using namespace corva::lumbrel;

namespace {

// The text of the failure a save into the path raises.
std::string failed_save_text(const std::string& path) {
  try {
    corva::io::OFStream out(path.c_str(), 18, state_file_mask);
    out.write_4(1);
    out.close();
  } catch (const std::exception& error) {
    return error.what();
  }
  return std::string();
}

TEST(StateFiles, TheReasonForThePlayerIsTheSystemsWordsWithoutThePath) {
  TempFolder temp;
  // A plain file where the folder of the save should be.
  temp.write("file", "x");
  const std::string path = temp.file("file") + "/users.id";
  const std::string text = failed_save_text(path);
  ASSERT_NE(text.find(path), std::string::npos) << "the error text names the file: " << text;
  EXPECT_EQ(reason_for_player(text), std::strerror(ENOTDIR));

  struct Case {
    std::string reason, shown;
  } cases[] = {
      {"the file could not be completed", "the file could not be completed"},
      {"No space left on device ('/a/b') ('/a')", "No space left on device"},
      {"Disk quota exceeded.\n", "Disk quota exceeded"},
      {"unknown error", "unknown error"},
  };
  for (const Case& c : cases) EXPECT_EQ(reason_for_player(c.reason), c.shown) << c.reason;
}

TEST(StateFiles, ALongReasonIsCutBetweenWords) {
  const std::string reason =
      "The file holds a game of the mode \"adventure\" written by a newer version of the game";
  const std::string shown = reason_for_player(reason);
  EXPECT_LE(shown.size(), 48u) << shown;
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(reason.compare(0, kept.size(), kept), 0) << shown;
  // The cut falls where a word ends.
  EXPECT_EQ(reason[kept.size()], ' ') << shown;
}

}  // namespace
