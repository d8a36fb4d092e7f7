/*
 * Keeps the numbers of one game and scores what the player submits. As a listener of the game it
 * receives chains and combs, works out a value for each cell and passes it to score_cell, which
 * adds it to the total, floats it over the board and credits the running level. Totals of whole
 * levels are kept apart and grow only through add_level. The write and read functions at the end
 * carry all the numbers in one fixed order.
 */
#include "game/stat/GameStat.h"

#include "corva/io/Stream.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/GameSound.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"
#include "game/stat/LevelStat.h"

namespace corva {
namespace lumbrel {

namespace {

// Narrows a 64-bit result to the nearest int32 value, so a huge score stops at the limit instead
// of wrapping to the other sign.
int32_t held(int64_t value) {
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// The screen centre of the picture a place's view shows: the view's
// position, the board's origin and half the picture.
math::Point2<int> picture_centre(BoardManager& manager, const CellIndex& at) {
  // Without a view the position stays at 0, 0 and only the origin counts. A view at x 100 with a
  // picture 41 wide and an origin of 10 gives 100 + 20 + 10 = 130.
  int x = 0, y = 0;
  const boost::shared_ptr<CellView>& view = manager.views().view(at.x, at.y);
  if (view) {
    x = view->position_x();
    y = view->position_y();
    if (const CellView::ImagePtr image = view->image()) {
      x += image->GetWidth() / 2;
      y += image->GetHeight() / 2;
    }
  }
  if (const CellSkin* skin = manager.cell_skin()) {
    x += skin->origin().x;
    y += skin->origin().y;
  }
  return math::Point2<int>(x, y);
}

bool on_board(const Board& board, const CellIndex& at) {
  return at.x >= 0 && at.y >= 0 && at.x < board.width() && at.y < board.height();
}

}  // namespace

GameStat::GameStat() = default;

// Registers with the game, and the destructor takes the entry out again, so the game's listener
// list must outlive this object.
GameStat::GameStat(Game* game) : game_(game) {
  if (game_) game_->listeners().add(this);
}

GameStat::~GameStat() {
  if (game_) game_->listeners().remove(this);
}

void GameStat::add_points(int32_t n) { points_ = add_points_held(points_, n); }

void GameStat::add_bonus_points(int32_t n) {
  bonus_points_ = add_points_held(bonus_points_, n);
  if (Level* level = game_ ? game_->level() : nullptr) level->level_stat().add_bonus_points(n);
}

// Unlike add_bonus_points, this leaves the running level's stat alone: a prize counts for the game
// only.
void GameStat::add_prize(int32_t n) { bonus_points_ = add_points_held(bonus_points_, n); }

// Leaves points_ and bonus_points_ alone, because those grow during play. Counts are added up, but
// the avalanche is a record: with 3 kept and 5 in the level, 5 remains.
void GameStat::add_level(const LevelStat& level) {
  level_points_ = add_points_held(level_points_, level.points);
  level_bonus_points_ = add_points_held(level_bonus_points_, level.points_2);
  turns_ = add_points_held(turns_, level.turns);
  if (level.max_avalanche > max_avalanche_) max_avalanche_ = level.max_avalanche;
  combs_ = add_points_held(combs_, level.combs);
  butterflies_ = add_points_held(butterflies_, level.butterflies);
}

void GameStat::score_cell(BoardManager& manager, const CellIndex& at, int32_t value) {
  add_points(value);
  manager.add_float_points(value, at);
  Level* level = game_ ? game_->level() : nullptr;
  // Falls back to the board's own level when the game has none; with neither, only the game's
  // total and the floating number change.
  if (!level) level = manager.level();
  if (level) level->level_stat().add_points(value);
}

void GameStat::on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& chain) {
  if (chain.size() < 3) return;
  Board& board = manager.board();
  Level* level = game_ ? game_->level() : nullptr;
  if (!level) level = manager.level();

  // The multiplier is complete before any cell is scored, so every cell gets the full product
  // wherever the x2 cells stand in the set. Two of them give 4.
  int64_t multiplier = 1;
  bool doubled = false;
  for (const CellIndex& at : chain) {
    if (!on_board(board, at) || board.cell(at).local_bonus() != "x2") continue;
    multiplier *= 2;
    doubled = true;
    // Clearing the bonus makes it count for one chain only.
    board.cell(at).set_local_bonus(std::string());
    if (!x2_image_) x2_image_ = make_x2_float_image();
    if (x2_image_ && manager.float_strings())
      manager.float_strings()->add_string(x2_image_, picture_centre(manager, at));
  }
  if (doubled) play_game_sound("/board/local_bonus/x2");

  const int64_t n = static_cast<int64_t>(chain.size());
  const int64_t a = manager.avalanche();
  // Spreads the avalanche's extra over the chain, rounded to the nearest whole number for positive
  // values. Five cells at avalanche 3 give 10 / 5 = 2; at avalanche 1 it is 0.
  const int64_t bonus = static_cast<int64_t>(static_cast<double>(5 * a - 5) / static_cast<double>(n) + 0.5);
  for (const CellIndex& at : chain) {
    const bool ill = on_board(board, at) && board.cell(at).state() == state_ill;
    int64_t value = ill ? 2 : 5;
    // Each cell past the third adds 5 to every cell. With five cells and a bonus of 2, a healthy
    // cell gets 5 + 2 + 10 = 17 and an ill one 14; a single x2 makes them 34 and 28.
    value += bonus + 5 * (n - 3);
    // A plain cell drops base, bonus and length to 1, yet the multiplier still applies, so one x2
    // makes it 2.
    if (level && level->is_plain_cell(at)) value = 1;
    score_cell(manager, at, held(value * multiplier));
  }
}

void GameStat::on_comb_submitted(BoardManager& manager, const boost::shared_ptr<Comb>&,
                                 const std::list<CellIndex>& cells) {
  // Every cell gets ten times the cell count, so the total grows with its square: 7 cells score 70
  // each, 490 together.
  const int32_t value = held(10 * static_cast<int64_t>(cells.size()));
  for (const CellIndex& at : cells) score_cell(manager, at, value);
}

// The leading 0 is the version word. The order of the fields is the format, so any change here
// must be matched in read_game_stat.
void write_game_stat(io::OStream& stream, const GameStat& stat) {
  stream.write_4(static_cast<uint32_t>(0));
  for (int32_t v : {stat.points_, stat.bonus_points_, stat.level_points_, stat.level_bonus_points_,
                    stat.turns_, stat.max_avalanche_, stat.combs_, stat.butterflies_})
    stream.write_4(v);
  stream.write_4(stat.time_);
}

void read_game_stat(io::IStream& stream, GameStat& stat) {
  uint32_t version = 0;
  // Read to step past the word; its value does not change how the rest is read.
  stream.read_4(version);
  for (int32_t* v : {&stat.points_, &stat.bonus_points_, &stat.level_points_, &stat.level_bonus_points_,
                     &stat.turns_, &stat.max_avalanche_, &stat.combs_, &stat.butterflies_})
    stream.read_4(*v);
  stream.read_4(stat.time_);
}

}  // namespace lumbrel
}  // namespace corva
