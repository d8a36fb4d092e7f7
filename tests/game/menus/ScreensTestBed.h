#pragma once
// Pieces the screen tests of the menus share: skin loaders whose resource
// groups load at once (unless a test names a group that fails), and the box
// of the pixels a test finds in a picture.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/board/CellSkinFixture.h"

namespace screens_test {

// Pictures and fonts by id; every group asked for is recorded and loads
// unless it is listed as failing.
class GroupLoaders : public board_test::TestSkinLoaders {
 public:
  std::set<std::string> failing;
  std::vector<std::string> groups;
  bool load_group(Pax::ResourceManager*, const std::string& group, std::string& error) override {
    groups.push_back(group);
    if (!failing.count(group)) return true;
    error = "Failed to load the group " + group;
    return false;
  }
  void unload_group(Pax::ResourceManager*, const std::string&) override {}
};

// The smallest box holding the points added (inclusive); empty before the
// first.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left; }
  void add(int x, int y) {
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x);
    bottom = std::max(bottom, y);
  }
};

}  // namespace screens_test
