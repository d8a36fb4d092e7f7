/*
 * Runs the moves on a level's board: rotations, removals, falls and arrivals. Each move asks the
 * level's rules, marks its views busy, raises a pending counter and hands the motion to the
 * animator; the completion callback takes the marks back, settles the board and queues changed
 * places in chain_search_. update() drives the rest: submit() turns queued places into gathered
 * combs and chains, fires their local bonuses and starts the removals, whose completions bring new
 * cells and further searches. When all the counters are back at zero, the listeners hear that the
 * board is stable.
 */
#include "game/board/BoardManager.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <list>
#include <string>

#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardLevel.h"
#include "game/board/CellGenerator.h"
#include "game/board/CellOperationRules.h"
#include "game/board/CellSkin.h"
#include "game/board/GameEventsListener.h"
#include "game/board/GameSound.h"
#include "game/board/NoMoreConnectChecker.h"
#include "game/effects/DefferedAddFloatPoints.h"
#include "game/effects/DrawAnimationController2.h"
#include "game/effects/DrawParticlesController2.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/StringForSubmitImageStarter.h"
#include "game/effects/FlyGatherBonusController2.h"
#include "game/levels/Bonus.h"
#include "game/levels/CombsManager.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

using namespace boost::placeholders;

namespace {

const char* const lightning_bolt_name = "lightning_bolt";
const char* const bomb_name = "bomb";
const char* const sota_name = "sota";
// Shared by bomb() and sota(), which differ in their particle files.
const char* const explosion_image = "particles/bomb_bonus_explosion";

// A font of the skin; null without a skin or without the font, so a board
// shown by a test without fonts floats no numbers and no texts.
BoardManager::FontPtr skin_font(const char* id) {
  fw::Skin* skin = fw::skin();
  return skin ? skin->find_font(id) : BoardManager::FontPtr();
}

boost::shared_ptr<Pax::Image> skin_image(const char* id) {
  fw::Skin* skin = fw::skin();
  return skin ? skin->image(id) : boost::shared_ptr<Pax::Image>();
}

// The localized text drawn in its font and colour on a transparent picture
// as wide as the text and as high as the font.
BoardManager::ImagePtr make_text_image(const char* font_id, const char* text_path,
                                       const Pax::Color& colour) {
  fw::Skin* skin = fw::skin();
  if (!skin) return BoardManager::ImagePtr();
  const BoardManager::FontPtr font = skin->find_font(font_id);
  if (!font) return BoardManager::ImagePtr();
  const std::wstring text = skin->text(text_path);
  BoardManager::ImagePtr image(new Pax::MemoryImage);
  image->Create(font->StringWidth(text), font->GetHeight());
  image->Clear();
  Pax::Graphics g(image.get());
  font->DrawString(&g, 0, font->GetAscent(), text, colour, Pax::Rect());
  return image;
}

bool in_any(const ChainLines& chains, const CellIndex& p) {
  for (const ChainLine& chain : chains)
    if (chain.count(p)) return true;
  return false;
}

bool share_a_place(const ChainLine& a, const ChainLine& b) {
  for (const CellIndex& p : b)
    if (a.count(p)) return true;
  return false;
}

// Lines that cross or touch in a place become one chain.
void merge_chains(ChainLines& chains) {
  // Works on a copy, which is written back only if something was merged.
  std::vector<ChainLine> list(chains.begin(), chains.end());
  bool merged_any = false;
  // The scan starts over after each merge, because the erase shifts the indices and the grown
  // chain may now touch one it was already compared with. With {A,B}, {C,D}, {B,C} the first chain
  // takes in the third, and only the next pass joins {C,D} to it.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < list.size() && !merged; ++i)
      for (std::size_t j = 0; j < list.size() && !merged; ++j) {
        if (i == j || !share_a_place(list[i], list[j])) continue;
        list[i].insert(list[j].begin(), list[j].end());
        list.erase(list.begin() + std::ptrdiff_t(j));
        merged = merged_any = true;
      }
  }
  if (merged_any) chains = ChainLines(list.begin(), list.end());
}

}  // namespace

// Without a skin the views are not positioned here; without a play level nothing is registered,
// and rotate(), remove_cells(), fall_cell(), arrive_cell() and submit() all refuse to act. The
// cells do not move until attach_control() has been called.
BoardManager::BoardManager(Level* level, Board& board, const CellSkin* skin, BoardLevel* play)
    : level_(level),
      play_(play),
      board_(&board),
      skin_(skin),
      views_(board, skin),
      chain_search_(board) {
  if (skin_)
    for (int32_t y = 0; y < board.height(); ++y)
      for (int32_t x = 0; x < board.width(); ++x)
        views_.view(x, y)->set_position(skin_->cell_position(x, y));
  float_points_font_ = skin_font("root/float_points/font");
  praise_font_ = skin_font("root/for_submit_strings/font");
  float_strings_.reset(new FloatStringForSubmitController);
  no_more_moves_.reset(new NoMoreConnectChecker);
  // The praise starter gets plain pointers to the font member and to float_strings_, so the
  // controller has to be made before it.
  praise_starter_.reset(new StringForSubmitImageStarter(&praise_font_, float_strings_.get()));
  if (play_) {
    play_->add_controller(float_strings_);
    // The praise hears a submitted chain before the no-more-moves check
    // hears the rest that follows.
    play_->listeners().add(praise_starter_.get());
    play_->listeners().add(no_more_moves_.get());
  }
}

BoardManager::~BoardManager() {
  // The listener list was given plain pointers, so they are taken out before their objects go. The
  // play level must therefore still exist when the manager is destroyed.
  if (play_) {
    play_->listeners().remove(no_more_moves_.get());
    play_->listeners().remove(praise_starter_.get());
  }
}

void BoardManager::attach_control(fw::Control* control, const CellSelection* selection) {
  // Set before refill(), which hands the control to the animations it starts.
  control_ = control;
  selection_ = selection;
  // Every place is queued, so the first submit() searches the whole board and not just the cells
  // that arrive.
  for (int32_t x = 0; x < board_->width(); ++x)
    for (int32_t y = 0; y < board_->height(); ++y) chain_search_.add_start(CellIndex(x, y));
  refill();
}

// Ends an animation's hold on a view: it shows the cell now stored at its place and stands at its
// resting position again.
void BoardManager::put_back(const CellIndex& at) {
  CellView& view = *views_.view(at);
  view.refresh_image();
  if (skin_) view.set_position(skin_->cell_position(at.x, at.y));
}

bool BoardManager::rotate(const std::vector<CellIndex>& cells) {
  if (!play_ || cells.empty()) return false;
  // All places are checked before anything changes, so a refused rotation leaves no busy mark, no
  // counted turn and no sound.
  const CellOperationRules& rules = play_->cell_operation_rules();
  for (const CellIndex& at : cells)
    if (!rules.can_select(views_, at)) return false;
  play_game_sound("/board/rotate");
  play_->inc_turns();
  // A new turn starts the avalanche count again; submit() adds one for each chain gathered until
  // the next rotation.
  avalanche_ = 0;
  for (const CellIndex& at : cells) views_.view(at)->add_busy();
  // Counts cells, not rotations; on_rotated() subtracts the same number.
  rotating_cells_ += static_cast<int>(cells.size());
  play_->animator().start_rotation(views_, cells, control_,
                                   boost::bind(&BoardManager::on_rotated, this, _1));
  return true;
}

// Moves each cell one place along the list and the last one to the front: A, B, C becomes C, A, B.
// The list holds at least one place, since rotate() refuses an empty one.
void BoardManager::on_rotated(const std::vector<CellIndex>& cells) {
  const std::size_t n = cells.size();
  rotating_cells_ -= static_cast<int>(n);
  const Cell last = board_->cell(cells[n - 1]);
  // Runs from the end, so that each cell is read before its own place is overwritten; only the
  // last cell has to be saved beforehand.
  for (std::size_t i = n - 1; i >= 1; --i) {
    const Cell moved = board_->cell(cells[i - 1]);
    board_->set_cell(cells[i].x, cells[i].y, moved);
    put_back(cells[i]);
  }
  board_->set_cell(cells[0].x, cells[0].y, last);
  put_back(cells[0]);
  for (const CellIndex& at : cells) views_.view(at)->release_busy();
  GameEventsListenerList& listeners = play_->listeners();
  // Listeners are told once all cells are in place and no longer marked busy by this rotation. The
  // chains are not searched here: the places wait for the next submit().
  for (const CellIndex& at : cells) {
    listeners.cell_moved(*this, *board_, at);
    chain_search_.add_start(at);
  }
  listeners.rotation_finished(*this, cells);
}

// Starts a removal and returns false, with nothing changed, when the rules refuse it. The cell
// stays on the board until on_removed(), so its cover and local bonus can still be read below.
bool BoardManager::remove_cells(int x, int y, int kind) {
  const CellIndex at(x, y);
  if (!play_ || !play_->cell_operation_rules().can_hit(views_, at)) return false;
  ++removals_pending_;
  views_.view(at)->add_busy();
  if (play_->is_cell_collecting(*this, at)) kind = 1;
  play_->animator().start_removal(views_, at, kind, control_,
                                  boost::bind(&BoardManager::on_removed, this, _1));
  const int32_t cover = board_->cell(at).cover();
  if (cover == cover_ice)
    play_game_sound("/board/dead_snowflake");
  else if (cover == cover_born_ice)
    play_game_sound("/board/dead_ice");
  fly_bonus_piece(at);
  return true;
}

// A cell carrying a piece of one of the game's bonuses sends its icon to that
// bonus's button at once; the piece counts when it arrives. Without the
// button the piece is lost with the cell.
void BoardManager::fly_bonus_piece(const CellIndex& at) {
  Game* game = level_ ? level_->game() : nullptr;
  if (!game) return;
  const std::string name = board_->cell(at).local_bonus();
  if (name.empty() || !game->bonuses().has(name)) return;
  CellView& view = *views_.view(at);
  view.update_bonus_icon();
  // The icon is taken from the view before the button is looked up, so it leaves the cell even
  // when there is no button to fly to.
  const boost::shared_ptr<fw::AnimationSpot> icon = view.take_bonus_icon();
  math::Point2<int> target;
  if (!icon || !level_->bonus_button_position(name, target)) return;
  const math::Rect2<int>& r = icon->rect();
  const math::Vector2<int> origin = skin_ ? skin_->origin() : math::Vector2<int>(0, 0);
  // The icon stood relative to the board; the flight is drawn with the board's origin included. An
  // icon at 40 with the origin at 200 starts at 240.
  icon->set_position(math::Point2<int>(r.left + origin.x, r.top + origin.y));
  // The game outlives the level and its flights; the bonus is looked up on
  // arrival.
  boost::function<void()> arrived = [game, name] {
    if (Bonus* bonus = game->bonuses().get(name)) game->bonus_counts().on_piece_gathered(*bonus);
  };
  float_strings_->add_controller2(
      boost::shared_ptr<Controller2>(new FlyGatherBonusController2(icon, target, arrived)));
}

void BoardManager::on_removed(const CellIndex& at) {
  --removals_pending_;
  CellView& view = *views_.view(at);
  view.release_busy();
  Cell& cell = board_->cell(at);
  // The type is emptied before the listeners are told, while state and cover wait until after
  // them.
  cell.set_type(cell_empty);
  view.refresh_image();
  // The view stays with the place and will show the next cell, so it must be opaque again.
  view.set_alpha(1.0f);
  // Listeners still read the removed cell's state and cover at the place;
  // after them the empty place keeps no cover and no local bonus, so no
  // stale ice or bonus is seen there later.
  play_->listeners().cell_removed(*this, at);
  cell.set_cover(cover_none);
  cell.set_local_bonus(std::string());
  view.refresh_image();
  // An arrival place gets a new cell directly, wherever it lies on the board; any other gap is
  // left to refill(), which pulls cells down from above.
  if (play_->is_arrival_place(*board_, at))
    arrive_cell(at.x, at.y);
  else
    refill();
}

// Starts a fall between two places; the cells change places in the board only in on_fallen().
// Until then the source still holds its cell and is marked as leaving, because pull_down() at once
// tries to start another fall into it.
bool BoardManager::fall_cell(int from_x, int from_y, int to_x, int to_y) {
  const CellIndex from(from_x, from_y), to(to_x, to_y);
  if (!play_ || !play_->cell_operation_rules().can_swap(views_, from, to)) return false;
  ++falls_pending_;
  play_game_sound("/board/fall_cell");
  CellView& source = *views_.view(from);
  source.add_busy();
  source.set_leaving(true);
  // A place can be the target of one fall and the source of another, so each fall adds and
  // releases its own marks.
  views_.view(to)->add_busy();
  play_->animator().start_fall(views_, from, to, control_,
                               boost::bind(&BoardManager::on_fallen, this, _1, _2));
  return true;
}

void BoardManager::on_fallen(const CellIndex& from, const CellIndex& to) {
  --falls_pending_;
  CellView& source = *views_.view(from);
  source.release_busy();
  source.set_leaving(false);
  views_.view(to)->release_busy();
  // The two cells are swapped, so what the target held moves up to the source and can be filled in
  // turn.
  const Cell moved = board_->cell(from);
  board_->set_cell(from.x, from.y, board_->cell(to));
  board_->set_cell(to.x, to.y, moved);
  put_back(from);
  put_back(to);
  // Done before refill(), which might otherwise pull a neighbour from above into an arrival place
  // below the top row.
  if (play_->is_arrival_place(*board_, from)) arrive_cell(from.x, from.y);
  refill();
  chain_search_.add_start(to);
}

// Looks for idle empty places from the bottom row up and starts a fall into each where the rules
// allow one. Row 0 has nothing above it, so its gaps get new cells in a loop of their own.
void BoardManager::refill() {
  if (!play_) return;
  for (int32_t y = board_->height() - 1; y >= 1; --y)
    for (int32_t x = board_->width() - 1; x >= 0; --x)
      if (!views_.view(x, y)->is_busy() && board_->cell(x, y).type() == cell_empty)
        pull_down(x, y);
  if (board_->height() > 0)
    for (int32_t x = board_->width() - 1; x >= 0; --x)
      if (!views_.view(x, 0)->is_busy() && board_->cell(x, 0).type() == cell_empty)
        arrive_cell(x, 0);
}

// Fills a place from the row above and then does the same for the place that is being left, so a
// whole column can start sliding in one call. Each step goes up one row and ends at row 0.
void BoardManager::pull_down(int x, int y) {
  if (y == 0) return;
  if (fall_cell(x, y - 1, x, y)) {
    pull_down(x, y - 1);
    return;
  }
  // The second upper neighbour depends on the row, as neighbouring rows are shifted against each
  // other. Place (3, 4) tries (3, 3) and then (2, 3); place (3, 5) tries (3, 4) and then (4, 4).
  if (y % 2 == 0) {
    if (x > 0 && fall_cell(x - 1, y - 1, x, y)) pull_down(x - 1, y - 1);
  } else {
    if (x + 1 < board_->width() && fall_cell(x + 1, y - 1, x, y)) pull_down(x + 1, y - 1);
  }
}

void BoardManager::arrive_cell(int x, int y) {
  const CellIndex at(x, y);
  if (!play_ || !play_->cell_operation_rules().can_arrive(views_, at)) return;
  // Zero means no limit. A limit of 3 falls to 2 and 1 for two arrivals; the third call brings it
  // to 0, stores -1 and lets nothing in. From -1 every later call ends the same way, so the stop
  // is lasting and never turns into the unlimited zero. Calls refused by the rules above use up
  // nothing.
  if (arrival_limit_ != 0) {
    --arrival_limit_;
    if (arrival_limit_ <= 0) {
      arrival_limit_ = -1;
      return;
    }
  }
  ++arrivals_pending_;
  play_game_sound("/board/arrive_cell");
  // Unlike a fall or a removal, an arrival changes the board at its start; the busy mark covers
  // the cell during its motion.
  place_new_cell(at);
  // Set after place_new_cell(), whose repeated draws overwrite the whole cell and would lose the
  // bonus.
  board_->cell(at).set_local_bonus(play_->next_local_bonus());
  CellView& view = *views_.view(at);
  view.refresh_image();
  view.add_busy();
  play_->animator().start_arrival(views_, at, control_,
                                  boost::bind(&BoardManager::on_arrived, this, _1));
}

// The place gets the generated cell whole, with its own default flags: the
// emptied record's ice, born ice or fairy bond leaves with it. Up to 20 times
// a cell that would complete a chain at once is replaced by another.
void BoardManager::place_new_cell(const CellIndex& at) {
  CellGenerator& generator = play_->cell_generator();
  for (int attempt = 0;; ++attempt) {
    board_->set_cell(at.x, at.y, generator.generate());
    // Cells 0 to 19 are searched for a chain; the one drawn at attempt 20 stays unsearched, which
    // ends the loop on any board.
    if (attempt == 20) break;
    // A search of its own, so the places queued in chain_search_ are left alone.
    ChainSearch search(*board_);
    search.add_start(at);
    ChainLines lines;
    if (!search.find(lines, &views_)) break;
  }
}

void BoardManager::on_arrived(const CellIndex& at) {
  --arrivals_pending_;
  CellView& view = *views_.view(at);
  view.release_busy();
  view.set_scale(1.0f);
  // The new cell may have a gap below it and can fall on now that this arrival's busy mark is
  // gone.
  refill();
  chain_search_.add_start(at);
}

// Gathers what changed since the last search: first the ordered combs that
// stand on the board, then the chains, whose local bonuses strike further
// cells; then the gathered cells are removed, the combs' at once.
void BoardManager::submit() {
  // With no changed place queued, the combs are not looked for either.
  if (!play_ || chain_search_.empty()) return;
  Places comb_cells;
  Places chain_cells;
  GameEventsListenerList& listeners = play_->listeners();

  if (CombsManager* combs = play_->board_combs_manager()) {
    std::set<boost::shared_ptr<Comb>> submitted;
    std::list<CombMatch> matches;
    combs->find_on_board(views_, matches);
    for (const CombMatch& match : matches) {
      // Each comb is submitted once per call, and a match that touches a place already taken is
      // dropped, so the earlier match in the list wins.
      if (submitted.count(match.comb)) continue;
      bool taken = false;
      for (const CellIndex& p : match.cells)
        if (comb_cells.count(p)) taken = true;
      if (taken) continue;
      play_->inc_combs();
      play_game_sound("/board/comb_submit");
      listeners.comb_submitted(*this, match.comb, match.cells);
      comb_cells.insert(match.cells.begin(), match.cells.end());
      submitted.insert(match.comb);
    }
  }

  ChainLines chains;
  if (chain_search_.find(chains, &views_)) {
    // Merged first, so that crossing lines are announced as one chain and count as one step of the
    // avalanche.
    merge_chains(chains);
    const CellOperationRules& rules = play_->cell_operation_rules();
    for (const ChainLine& chain : chains) {
      // A chain is gathered whole or not at all: one place that the rules refuse, or that a comb
      // has taken, holds back the entire chain.
      bool gather = true;
      for (const CellIndex& p : chain)
        if (!rules.can_gather(views_, p) || comb_cells.count(p)) gather = false;
      if (!gather) continue;
      ++avalanche_;
      play_->update_max_avalanche(avalanche_);
      play_game_sound("/board/chain_submit");
      listeners.chain_submitted(*this, chain);
      chain_cells.insert(chain.begin(), chain.end());
    }
    // Every chain found fires its local bonuses, gathered or not.
    lightning_bolt(comb_cells, chains);
    bomb(comb_cells, chains);
    sota(comb_cells, chains);
  }

  // The combs' and chains' own cells go last, after the listeners and the bonuses have read them.
  // Combs ask for kind 2 and chains for kind 0, though remove_cells() turns either into 1 for a
  // collected cell.
  for (const CellIndex& p : comb_cells) remove_cells(p.x, p.y, 2);
  for (const CellIndex& p : chain_cells) remove_cells(p.x, p.y, 0);
}

// Keeps a bonus away from places that are already spoken for: those of a submitted comb and those
// of every chain found, including chains that were not gathered. Places that start empty are
// passed over too.
bool BoardManager::qualifies(const CellIndex& p, const Places& comb_cells,
                             const ChainLines& chains) const {
  return (board_->cell(p).flags() & place_starts_empty) == 0 && !in_any(chains, p) &&
         !comb_cells.count(p);
}

// The struck place pays, reaches the level's own handling and is removed;
// an empty place pays too, though its removal is refused.
void BoardManager::strike(const CellIndex& p, int points_if_not_plain) {
  // A plain cell pays 1; any other pays what the bonus asks, 5 for the bolt and the bomb and 10
  // for the sota.
  const int points = play_->is_plain_cell(p) ? 1 : points_if_not_plain;
  play_->add_game_points(points);
  add_float_points(points, p);
  play_->add_level_points(points);
  play_->on_chain_submitted(*this, Places{p});
  remove_cells(p.x, p.y, 0);
}

// The middle of the cell's picture with the board's origin added, taken from where the view is
// now, even in motion. A view at 100 with the origin at 20 and a picture 41 wide gives 100 + 20 +
// 20 = 140. Without a picture the result is the view's corner.
math::Point2<int> BoardManager::view_centre(const CellIndex& at) const {
  const CellView& view = *views_.view(at);
  int x = view.position_x(), y = view.position_y();
  if (skin_) {
    x += skin_->origin().x;
    y += skin_->origin().y;
  }
  if (const CellView::ImagePtr image = view.image()) {
    x += image->GetWidth() / 2;
    y += image->GetHeight() / 2;
  }
  return math::Point2<int>(x, y);
}

// Strikes the flowers of the row in which a chain place carries the bolt. struck_rows spans all
// chains, so two bolts in one row strike it once.
void BoardManager::lightning_bolt(const Places& comb_cells, const ChainLines& chains) {
  std::set<int32_t> struck_rows;
  for (const ChainLine& chain : chains)
    for (const CellIndex& c : chain) {
      if (struck_rows.count(c.y) || board_->cell(c).local_bonus() != lightning_bolt_name) continue;
      const math::Point2<int> centre = view_centre(c);
      if (const ImagePtr text = lightning_bolt_image()) float_strings_->add_string(text, centre);
      // Without a skin only the moving strip is left out; the row is struck all the same.
      if (fw::skin()) {
        boost::shared_ptr<fw::AnimationSpot> spot(new fw::AnimationSpot);
        fw::init_animation_spot(*spot, "root/bonuses/lightning_bolt_effect");
        spot->play();
        const math::Dimensions2<int> size = spot->animation_dimensions();
        int x = centre.x - size.width / 2;
        const int y = centre.y - size.height / 2;
        if (skin_) {
          const int left = skin_->origin().x;
          const int right = left + skin_->board_size().x;
          // Keeps the strip within the board's sides. With the board from 100 to 500 and a strip
          // 300 wide, a centre at 150 gives 0, moved to 100, and a centre at 450 gives 300, moved
          // back to 200. The right side is applied last and wins for a strip wider than the board.
          if (x < left) x = left;
          if (x + size.width > right) x = right - size.width;
        }
        spot->set_position(math::Point2<int>(x, y));
        float_strings_->add_controller2(
            boost::shared_ptr<Controller2>(new DrawAnimationController2(spot)));
      }
      struck_rows.insert(c.y);
      for (int32_t x = 0; x < board_->width(); ++x) {
        const CellIndex p(x, c.y);
        if (qualifies(p, comb_cells, chains) && is_flower(board_->cell(p).type())) strike(p, 5);
      }
    }
  if (!struck_rows.empty()) play_game_sound("/board/local_bonus/lightning_bolt");
}

// Strikes the cells all over the board that have the type of the cell carrying the bomb. Only
// chain places are read for bonuses, so a bonus on a struck cell is not fired from here.
void BoardManager::bomb(const Places& comb_cells, const ChainLines& chains) {
  boost::shared_ptr<Pax::Image> explosion;
  // loaded is kept apart from the pointer, so a picture that came back null is not asked for again
  // at every bomb.
  bool loaded = false, fired = false;
  for (const ChainLine& chain : chains)
    for (const CellIndex& c : chain) {
      if (board_->cell(c).local_bonus() != bomb_name) continue;
      if (!loaded) {
        explosion = skin_image(explosion_image);
        loaded = true;
      }
      fired = true;
      if (const ImagePtr text = bomb_image()) float_strings_->add_string(text, view_centre(c));
      const CellType type = board_->cell(c).type();
      for (int32_t y = 0; y < board_->height(); ++y)
        for (int32_t x = 0; x < board_->width(); ++x) {
          const CellIndex p(x, y);
          if (!qualifies(p, comb_cells, chains) || board_->cell(p).type() != type) continue;
          float_strings_->add_controller2(boost::shared_ptr<Controller2>(
              new DrawParticlesController2(explosion, "data/particles/bomb_bonus.psi", view_centre(p))));
          strike(p, 5);
        }
    }
  if (fired) play_game_sound("/board/local_bonus/bomb");
}

// Strikes the places around the carrying cell whatever their type, with a single particle effect
// at its centre instead of one for each struck place.
void BoardManager::sota(const Places& comb_cells, const ChainLines& chains) {
  boost::shared_ptr<Pax::Image> explosion;
  bool loaded = false, fired = false;
  for (const ChainLine& chain : chains)
    for (const CellIndex& c : chain) {
      if (board_->cell(c).local_bonus() != sota_name) continue;
      if (!loaded) {
        explosion = skin_image(explosion_image);
        loaded = true;
      }
      fired = true;
      const math::Point2<int> centre = view_centre(c);
      if (const ImagePtr text = sota_image()) float_strings_->add_string(text, centre);
      std::list<CellIndex> places;
      board_->neighbours(c, places);
      places.push_back(c);
      float_strings_->add_controller2(boost::shared_ptr<Controller2>(
          new DrawParticlesController2(explosion, "data/particles/sota_bonus.psi", centre)));
      for (const CellIndex& p : places)
        if (qualifies(p, comb_cells, chains)) strike(p, 10);
    }
  if (fired) play_game_sound("/board/local_bonus/sota");
}

// Made at first use and kept. While the skin or its font is missing the result is null, the bonus
// floats no text, and the next call tries again.
BoardManager::ImagePtr BoardManager::lightning_bolt_image() {
  if (!lightning_bolt_image_)
    lightning_bolt_image_ = make_text_image("root/lightning_bolt_float_string/font",
                                            "root/bonus_float_string/@lightning_bolt",
                                            Pax::Color(255, 130, 0));
  return lightning_bolt_image_;
}

BoardManager::ImagePtr BoardManager::bomb_image() {
  if (!bomb_image_)
    bomb_image_ = make_text_image("root/bomb_float_string/font", "root/bonus_float_string/@bomb",
                                  Pax::Color(255, 0, 0));
  return bomb_image_;
}

BoardManager::ImagePtr BoardManager::sota_image() {
  if (!sota_image_)
    sota_image_ = make_text_image("root/sota_float_string/font", "root/bonus_float_string/@sota",
                                  Pax::Color(255, 200, 0));
  return sota_image_;
}

void BoardManager::add_float_points(int points, const CellIndex& at) {
  // Without the font only the floating number is left out; strike() counts the points itself.
  if (!float_points_font_) return;
  int x = 0, y = 0;
  if (skin_) {
    const math::Vector2<int> origin = skin_->origin();
    // Uses the place's resting position, not the view's, so a cell in motion does not shift the
    // number: origin 20, place 60 and a cell 40 wide give 100.
    const math::Vector2<int> place = skin_->cell_position(at.x, at.y);
    const math::Dimensions2<int> size = skin_->cell_size();
    x = origin.x + place.x + size.width / 2;
    y = origin.y + place.y + size.height / 2;
  }
  // One collector takes all points until it reports being done. Then a new one is made and given
  // to the level, since a finished one can take no part in a later gathering.
  if (!deferred_points_ || deferred_points_->is_done()) {
    deferred_points_.reset(new DefferedAddFloatPoints(*float_strings_, float_points_font_));
    if (play_) play_->add_controller(deferred_points_);
  }
  deferred_points_->add(points, math::Point2<int>(x, y), at);
}

// Covers everything handed to float_strings_: the bonus texts, the flights of bonus pieces, the
// particles and the bolt's strip.
bool BoardManager::has_running_effects() const { return float_strings_ && !float_strings_->is_idle(); }

void BoardManager::draw_cells(Pax::Graphics* g) {
  if (!g) return;
  std::vector<CellView*> order;
  order.reserve(views_.views().size());
  for (const boost::shared_ptr<CellView>& view : views_.views()) order.push_back(view.get());
  // Cells with a higher serial are drawn later and so lie on top; the stable sort keeps the grid's
  // order among equal serials.
  std::stable_sort(order.begin(), order.end(), [](const CellView* a, const CellView* b) {
    return a->cell().serial() < b->cell().serial();
  });
  for (CellView* view : order) {
    view->draw(*g);
    // The overlay follows its own cell at once, so a cell drawn later can still cover it.
    if (view->cell().selected() && skin_)
      if (const CellSkin::ImagePtr overlay = skin_->status_overlay(view->cell()))
        g->DrawImage(overlay.get(), view->position_x(), view->position_y());
  }
}

void BoardManager::update() {
  // Submitted before the counters are read, so that removals started now keep the board from being
  // called stable while a chain is only just being gathered.
  submit();
  const bool stable_now = falls_pending_ == 0 && removals_pending_ == 0 &&
                          arrivals_pending_ == 0 && rotating_cells_ == 0;
  const bool was_stable = stable_;
  stable_ = stable_now;
  // Announced only on the change from moving to stable, not at every update of a resting board.
  if (play_ && stable_now && !was_stable) play_->listeners().board_stable(*this);
}

// True when no view with a cell in it is busy. Empty places are passed over, so a gap waiting for
// a falling cell does not count by itself, though the falling cell does.
bool cells_idle(const CellViewGrid& views) {
  for (const boost::shared_ptr<CellView>& view : views.views())
    if (view && view->cell().type() != cell_empty && view->is_busy()) return false;
  return true;
}

bool cells_idle(const BoardManager& manager) { return cells_idle(manager.views()); }

}  // namespace lumbrel
}  // namespace corva
