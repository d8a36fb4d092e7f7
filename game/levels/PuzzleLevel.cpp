/*
 * Runs a level that is won when the board shows the same picture as a sample, with points that
 * fall as more turns are used. A rotated cell or a loaded save raises check_pending_, and
 * is_level_complete consumes that flag, compares board and sample and awards the points. The point
 * table comes from the levels file and is shared by all puzzle levels. After the win on_finish
 * starts the sample's flight and update_finish carries it on until it ends.
 */
#include "game/levels/PuzzleLevel.h"

#include <algorithm>
#include <exception>
#include <string>

#include "corva/Log.h"
#include "corva/Strings.h"
#include "corva/fw/ConfigTree.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Skin.h"
#include "corva/io/Stream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/controls/BoardControl.h"
#include "game/controls/PuzzleSampleControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/levels/GameIds.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/levels/TutorialPictures.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

LogChannel puzzle_log("Puzzle", 2, 0);

// The value of the key as a whole number; false (and a warning) when the
// text is not one.
bool whole_number(const fw::ConfigTree& tree, const std::string& key, int32_t& out) {
  // When the conversion throws, out keeps its old value and the caller drops the whole group.
  try {
    out = tree.get_int(key, 0);
    return true;
  } catch (const std::exception&) {
    puzzle_log.line() << "Levels file: " << key << " \"" << tree.get(key)
                      << "\" is not a whole number; the puzzle points end before this group."
                      << std::endl;
    return false;
  }
}

}  // namespace

// Groups are numbered from 1 without gaps: with group_1, group_2 and group_4 in the file, reading
// ends after the second.
PuzzlePointGroups read_puzzle_point_groups(const fw::ConfigTree& levels_file) {
  PuzzlePointGroups groups;
  for (int n = 1;; ++n) {
    const std::string group = "puzzle_points/group_" + std::to_string(n);
    if (!levels_file.has(group + "/@points")) break;
    PuzzlePointGroup g;
    if (!whole_number(levels_file, group + "/@points", g.points) ||
        !whole_number(levels_file, group + "/@turns", g.turns))
      break;
    // Each group slopes down to the points at which the next one starts. The link is made only
    // after the new group has been read in full, so a bad group leaves its predecessor as it was.
    if (!groups.empty()) groups.back().lower_points = g.points;
    groups.push_back(g);
  }
  return groups;
}

// Finds the group the turns fall into and interpolates within it. With 100 points over 10 turns
// and a next group of 60, 4 turns give 100 - 0.4 * 40 = 84. At 10 turns the second group begins at
// exactly 60, so there is no jump. Turns beyond the last group give 0.
int32_t puzzle_points_for_turns(const PuzzlePointGroups& groups, int32_t turns) {
  int64_t r = turns;
  for (const PuzzlePointGroup& g : groups) {
    // With turns of 0 or more, a group of 0 turns fails this test and is passed over, so the
    // division below has no zero divisor.
    if (r < g.turns) {
      const float share = float(r) / float(g.turns);
      // The added 0.5 makes the later cut to a whole number round positive values to the nearest.
      const float points = float(g.points) - share * (float(g.points) - float(g.lower_points)) + 0.5f;
      // A turns counter from a damaged save can push the value far out of
      // range; it is held at the int32 limits rather than converted.
      return int32_t(std::max(-2147483648.0, std::min(2147483647.0, double(points))));
    }
    r -= g.turns;
  }
  return 0;
}

// Members are built in the order in which the class declares them, so generator_ must be declared
// before filler_, which takes it as an argument.
PuzzleLevel::PuzzleLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      sample_(record.puzzle),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record), board_dimensions(record)),
      generator_(record),
      filler_(record, generator_) {}

// The sample control was given the address of cell_skin_. Resetting it here lets go of it while
// the skin still exists, whatever the order of the members.
PuzzleLevel::~PuzzleLevel() {
  sample_control_.reset();
  progress_.reset();
}

// Only notes that the board changed; the comparison waits for is_level_complete.
void PuzzleLevel::on_cell_rotated(BoardManager&, const CellIndex&) { check_pending_ = true; }

void PuzzleLevel::init_board() { filler_.init(board()); }

const PuzzlePointGroups& PuzzleLevel::point_groups() {
  static PuzzlePointGroups groups;
  // The table is kept for the rest of the run once it has entries. While it is empty, each call
  // tries the file again.
  if (groups.empty()) {
    fw::ConfigTree tree;
    if (tree.load(levels_file_path())) groups = read_puzzle_point_groups(tree);
  }
  return groups;
}

bool PuzzleLevel::matches_sample(const Board& board, const std::vector<int>& sample) {
  // A board with more places than the map has values (a changed levels file,
  // a damaged save) cannot be the picture.
  const std::size_t places = std::size_t(board.width()) * std::size_t(board.height());
  if (places > sample.size()) return false;
  std::size_t k = 0;
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) {
      const int v = sample[k++];
      const Cell& cell = board.cell(x, y);
      // Sample values are one higher than cell types: a 3 in the map asks for type 2. Cells
      // without flags match anything. The subtraction is done in 64 bits so that the smallest int
      // cannot overflow.
      if (cell.flags() != 0 && int64_t(cell.type()) != int64_t(v) - 1) return false;
    }
  return true;
}

bool PuzzleLevel::is_level_complete() {
  if (!check_pending_) return false;
  // Cleared before the comparison, so the board is compared once per change and a further call
  // cannot add the points a second time.
  check_pending_ = false;
  if (!matches_sample(board(), sample_.cells)) return false;
  const int32_t points = puzzle_points_for_turns(point_groups(), level_stat().turns);
  level_stat().add_points(points);
  game()->game_stat().add_points(points);
  return true;
}

void PuzzleLevel::create_level_controls(fw::Control& parent) {
  sample_control_.reset(new PuzzleSampleControl("root/puzzle_sample_control", sample_.width, sample_.height,
                                                sample_.cells, &cell_skin_));
  parent.add_control(sample_control_.get());
  progress_.reset(new RemoveSpecCellsProgressControl("root/remove_spec_cell_progress"));
  parent.add_control(progress_.get());
}

void PuzzleLevel::release_level_controls() {
  progress_.reset();
  sample_control_.reset();
}

// The progress display goes at once, but the sample must stay alive for its flight.
void PuzzleLevel::on_finish(fw::Control&, bool) {
  progress_.reset();
  if (sample_control_) sample_control_->start_fly();
}

// Returns true while the flight goes on. The first false from the sample drops it, and later calls
// return false straight away.
bool PuzzleLevel::update_finish(float dt) {
  if (!sample_control_) return false;
  if (sample_control_->update(dt)) return true;
  sample_control_.reset();
  return false;
}

boost::shared_ptr<fw::BasicScreen> PuzzleLevel::make_tutorial(GameSession* session) {
  typedef boost::shared_ptr<fw::BasicScreen> Screen;
  const Screen base = Level::make_tutorial(session);
  if (base || tutorial_decided_) return base;
  // Decided once the board stands in its place.
  const boost::shared_ptr<BoardControl>& board = board_control();
  // Until the board has reached its x position nothing is decided, and a later call tries again.
  if (!board || board->position().x != cell_skin_.origin().x) return Screen();
  // Set before the remaining tests, so this level gets one chance: if they fail, later calls
  // return just what the base class gives.
  tutorial_decided_ = true;
  TutorialScreens* screens = session ? session->tutorial_screens() : nullptr;
  if (!screens || session->tutorial_shown(tutorial_puzzle) || !sample_control_) return Screen();

  const math::Dimensions2<int> size = application_size();
  boost::shared_ptr<Pax::MemoryImage> picture(new Pax::MemoryImage);
  picture->Create(std::max(size.width, 0), std::max(size.height, 0));
  // The picture covers the whole application area. The sample is drawn into an image of its own
  // and then placed in the shaded picture at its position on screen.
  shade_image(*picture);
  fw::Control& sample = *sample_control_;
  const math::Dimensions2<int> sample_size = sample.dimensions();
  const math::Point2<int> at = sample.absolute_position();
  Pax::MemoryImage window;
  window.Create(std::max(sample_size.width, 0), std::max(sample_size.height, 0));
  window.Clear();
  {
    // The block ends the life of the Graphics object before the image it draws on is used.
    Pax::Graphics g(&window);
    sample.draw_at(&g, 0, 0);
  }
  cut_out_image(*picture, at, &window);
  fw::Skin* skin = fw::skin();
  const std::string text = skin ? corva::narrow(skin->text("root/tutorial/@puzzle")) : std::string();
  // The text point lies 20 to the right of the sample's left edge and halfway down: a sample at
  // (600, 100) with height 200 gives (620, 200).
  return screens->simple(session, picture, text, math::Point2<int>(at.x + 20, at.y + sample_size.height / 2),
                         tutorial_puzzle, false, false);
}

// The version number, the base level and the generator must be written in the order in which load
// reads them.
void PuzzleLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  generator_.save(stream);
}

void PuzzleLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  generator_.load(stream);
  // The flag is not part of the save, and the restored board may already match the sample, so one
  // check is requested.
  check_pending_ = true;
}

}  // namespace lumbrel
}  // namespace corva
