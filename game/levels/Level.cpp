/*
 * Runs the part of a level that all kinds share: the board and its controls, the ill and dead
 * rules, the flight of combs to buyers, and saving. The board manager reaches the level through
 * Play, which passes its questions on to the level's virtual methods, while update moves
 * everything on by one step and fires the finish and leave callbacks. Controls are made by
 * create_controls, and attach_effect_layer has to follow it because it looks for the buyers'
 * panel. Running animations share controllers_, which is cleared before the controls and the
 * manager they work on are released.
 */
#include "game/levels/Level.h"

#include <algorithm>
#include <string>
#include <utility>

#include "corva/fw/gui/Skin.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardLevel.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSelection.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/controls/BackBoardControl.h"
#include "game/controls/BoardControl.h"
#include "game/controls/DeadLimitControl.h"
#include "game/controls/GameStatControl.h"
#include "game/controls/LevelCompleteEffectControl.h"
#include "game/controls/SelectBonusControl.h"
#include "game/effects/ControllerBoardAnimator.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/Comb.h"
#include "game/levels/LevelSession.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

int application_width() {
  Pax::PaxAppBase* app = Pax::GetApp();
  // Without an application the width falls back to 800, so leaving the board still has an edge to
  // reach.
  return app ? app->GetAppWidth() : 800;
}

math::Point2<int> as_point(const math::Vector2<int>& v) { return math::Point2<int>(v.x, v.y); }

}  // namespace

// What the board manager asks of the level, answered by the level.
class Level::Play : public BoardLevel {
 public:
  explicit Play(Level& level) : level_(level), animator_(level.controllers_) {}

  BoardAnimator& animator() override { return animator_; }
  // The rules and the generator are fetched through the virtual accessors on every call and not
  // stored. Play is made inside Level's constructor, when the derived level that owns these
  // objects has not been built yet.
  const CellOperationRules& cell_operation_rules() override { return *level_.cell_operation_rules(); }
  CellGenerator& cell_generator() override { return *level_.cell_generator(); }
  GameEventsListenerList& listeners() override { return level_.game_->listeners(); }
  bool is_cell_collecting(BoardManager& manager, const CellIndex& at) override {
    return level_.is_cell_collecting(manager, at);
  }
  bool is_arrival_place(const Board&, const CellIndex& at) const override {
    const std::vector<std::vector<bool>>& places = level_.arrival_places_;
    // Negative indices are refused before the casts, which would turn them into huge unsigned
    // values. A place outside the table is simply no arrival place.
    if (at.x < 0 || at.y < 0 || static_cast<std::size_t>(at.x) >= places.size()) return false;
    const std::vector<bool>& column = places[static_cast<std::size_t>(at.x)];
    return static_cast<std::size_t>(at.y) < column.size() && column[static_cast<std::size_t>(at.y)];
  }
  void inc_turns() override { level_.level_stat_.inc_turns(); }
  std::string next_local_bonus() override {
    return level_.game_->local_bonus_generator().random_bonus();
  }
  void add_controller(const boost::shared_ptr<Controller>& controller) override {
    level_.controllers_.push_back(controller);
  }
  CombsManager* board_combs_manager() override { return &level_.combs_manager_; }
  bool is_plain_cell(const CellIndex& at) override { return level_.is_plain_cell(at); }
  void on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) override {
    level_.on_chain_submitted(manager, cells);
  }
  void add_game_points(int points) override { level_.game_->game_stat().add_points(points); }
  void add_level_points(int points) override { level_.level_stat_.add_points(points); }
  void inc_combs() override { level_.level_stat_.inc_combs(); }
  void update_max_avalanche(int avalanche) override { level_.level_stat_.update_max_avalanche(avalanche); }
  bool has_warning() const override {
    const WarningBalloon* balloon = warning_balloon();
    return balloon && balloon->has_warning();
  }
  void show_warning(const std::string& text) override {
    if (WarningBalloon* balloon = warning_balloon()) balloon->show_warning(text);
  }

 private:
  // The game screen's balloon, through the game's session; none outside a
  // shown level.
  WarningBalloon* warning_balloon() const {
    GameSession* session = level_.game_->session();
    return session ? session->game_screen() : nullptr;
  }

  Level& level_;
  ControllerBoardAnimator animator_;
};

// The record is kept by address and read again later, by create_controls and counters_in_range, so
// it must outlive the level. The game is used at once for its listener list and must outlive the
// level too, as the destructor takes the level off that list.
Level::Level(Game* game, const LevelRecord& record)
    : record_(&record),
      game_(game),
      location_name_(record.location),
      index_(record.index),
      turns_to_ill_(record.turns_to_ill),
      dec_turns_(record.dec_turns),
      dead_limit_(record.dead_limit),
      comb_set_(record.comb_set),
      butterfly_manager_(game, record.butterfly),
      combs_manager_(game->listeners(), record.combs),
      born_ice_manager_(this),
      whirl_effect_(this),
      play_(new Play(*this)) {
  // Row 0 receives new cells at every place; lower rows where flagged.
  const BoardRecord& description = record.board;
  const int32_t width = std::max<int32_t>(0, std::min(description.width, Board::max_side));
  const int32_t height = std::max<int32_t>(0, std::min(description.height, Board::max_side));
  arrival_places_.assign(static_cast<std::size_t>(width), std::vector<bool>(static_cast<std::size_t>(height)));
  for (int32_t x = 0; x < width; ++x)
    for (int32_t y = 0; y < height; ++y) {
      // The row stride is the record's own width, not the clamped one, so that rows stay aligned
      // when the board is cut to max_side. With a width of 6, place (2, 3) is entry 2 + 3 * 6 =
      // 20. Places beyond the end of the list count as 0 and receive nothing.
      const std::size_t i = static_cast<std::size_t>(x + y * description.width);
      const int flags = i < description.cells.size() ? description.cells[i] : 0;
      arrival_places_[x][y] = y == 0 ? flags != 0 : (flags & place_arrival) != 0;
    }
  level_stat_.reset();
  game_->listeners().add(this);
  game_->listeners().add(&born_ice_manager_);
}

Level::~Level() {
  game_->listeners().remove(&born_ice_manager_);
  game_->listeners().remove(this);
  // The animations go before the manager and controls they move.
  controllers_.clear();
  // A level dropped with its controls still made: the controls and the
  // board manager use the play part, the last member, which would otherwise
  // go first.
  if (controls_created_) release_base_controls();
}

BoardLevel& Level::board_level() { return *play_; }

LevelStartScreen Level::make_start_screen(GameSession*) { return LevelStartScreen(); }

void Level::init() {
  init_board();
  born_ice_manager_.collect_sources();
}

// The ill and dead rules, once for every cell a rotation moved.
void Level::on_cell_rotated(BoardManager& manager, const CellIndex& at) {
  // A counter at the highest value a saved level may hold stays there: it is
  // already past any decrease, and the next save must load again.
  if (dec_turns_ != 0 && dec_turns_counter_ < max_play_count && ++dec_turns_counter_ == dec_turns_) {
    // Lowered by one, and never below 1: a record's value below 1, the
    // lowest int included, becomes 1.
    turns_to_ill_ = turns_to_ill_ > 1 ? turns_to_ill_ - 1 : 1;
    dec_turns_counter_ = 0;
  }
  CellView& view = *manager.views().view(at);
  Cell& cell = view.cell();
  if (cell.state() != state_dead && cell.type() != cell_grass) cell.inc_moves();
  // The two cases exclude each other, so one call takes a cell at most one step, from normal to
  // ill or from ill to dead. The threshold tested is the one just lowered above, if this cell was
  // the one that lowered it.
  if (cell.state() == state_normal) {
    if (cell.moves() >= turns_to_ill_) {
      play_game_sound("/board/ill");
      cell.set_state(state_ill);
      view.refresh_image();
      ill_appeared_ = true;
      ill_cell_ = at;
    }
  } else if (cell.state() == state_ill && cell.moves() >= turns_to_ill_) {
    // dead_count_ and the dead-limit control are changed together here, in on_cell_removed and in
    // remove_dead_cell. The count is what gets saved, while the control decides whether the level
    // is lost, so a change to one without the other would let them drift apart.
    ++dead_count_;
    cell_died_ = true;
    if (dead_limit_control_) dead_limit_control_->add_dead();
    play_game_sound("/board/dead");
    cell.set_state(state_dead);
    view.refresh_image();
  }
}

// The removed place still shows the state of the cell that was there.
void Level::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  if (manager.board().cell(at).state() != state_dead) return;
  --dead_count_;
  if (dead_limit_control_) dead_limit_control_->remove_dead();
}

void Level::on_butterfly_arrived(BoardManager&, const CellIndex& at) {
  butterfly_appeared_ = true;
  butterfly_cell_ = at;
}

// Draws the cells into a new picture of the given size divided by the scale, rounded to the
// nearest pixel: a width of 60 at a scale of 0.4 gives 150. The scale must be above 0. Cell
// positions are shifted by start, so the cell at start lands in the picture's top left corner.
// Cells without an image leave their place clear, and a negative size becomes 0.
boost::shared_ptr<Pax::MemoryImage> render_comb_image(const CellViewGrid& views, const CellSkin& skin,
                                                      const std::list<CellIndex>& cells,
                                                      const math::Point2<int>& start, int width,
                                                      int height, float scale) {
  const int w = static_cast<int>(static_cast<float>(width) / scale + 0.5f);
  const int h = static_cast<int>(static_cast<float>(height) / scale + 0.5f);
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(std::max(w, 0), std::max(h, 0));
  image->Clear();
  Pax::Graphics g(image.get());
  for (const CellIndex& at : cells) {
    const CellView& view = *views.view(at);
    const CellSkin::ImagePtr picture = skin.image(view.cell().type(), view.cell().state());
    if (!picture) continue;
    const math::Vector2<int> p = view.position();
    g.DrawImage(picture.get(), p.x - start.x, p.y - start.y);
  }
  return image;
}

// Flies the comb's picture from its cells to the buyer who ordered it.
void Level::on_comb_submitted(BoardManager& manager, const boost::shared_ptr<Comb>& comb,
                              const std::list<CellIndex>& cells) {
  const CellSkin* skin = cell_skin();
  if (fly_comb_controller_ && bouquets_control_ && skin) {
    const CellViewGrid& views = manager.views();
    // Starts beyond the expected cell positions so that the first cell replaces it; the loop then
    // shrinks it to the top left corner of the box around the cells, while right and bottom grow
    // to its far edges.
    math::Point2<int> start(10000, 10000);
    int right = 0, bottom = 0;
    for (const CellIndex& at : cells) {
      const CellView& view = *views.view(at);
      const math::Vector2<int> p = view.position();
      start.x = std::min(start.x, p.x);
      start.y = std::min(start.y, p.y);
      const CellSkin::ImagePtr picture = skin->image(view.cell().type(), view.cell().state());
      // A cell without a picture still takes up its nominal size in the box.
      const int pw = picture ? picture->GetWidth() : skin->cell_size().width;
      const int ph = picture ? picture->GetHeight() : skin->cell_size().height;
      right = std::max(right, p.x + pw);
      bottom = std::max(bottom, p.y + ph);
    }
    // The comb's own picture is its cells' picture at the comb scale.
    const float scale = comb_scale();
    // A comb with a picture gives its size; one without, its cells' box.
    const int comb_width = comb->width() > 0 ? static_cast<int>(comb->width() / scale + 0.5f)
                                             : scaled_comb_side(scale, std::max(0, right - start.x));
    const int comb_height = comb->height() > 0 ? static_cast<int>(comb->height() / scale + 0.5f)
                                               : scaled_comb_side(scale, std::max(0, bottom - start.y));
    const boost::shared_ptr<Pax::MemoryImage> image =
        render_comb_image(views, *skin, cells, start, comb_width, comb_height, scale);
    const math::Vector2<int> origin = skin->origin();
    // Cell positions are relative to the board, so the board's origin is added only after the
    // picture has been drawn with the relative start.
    start.x += origin.x;
    start.y += origin.y;
    math::Point2<int> end = bouquets_control_->buyer_position(comb);
    // The picture lands at 0.4 of its size and centred on the buyer's point. An image 150 wide
    // arrives 60 wide, and for a point at x = 400 the flight ends at 370.
    const math::Dimensions2<int> size(static_cast<int>(image->GetWidth() * 0.4f + 0.5f),
                                      static_cast<int>(image->GetHeight() * 0.4f + 0.5f));
    end.x -= size.width / 2;
    end.y -= size.height / 2;
    // The buyers may be gone when the flight lands.
    const boost::weak_ptr<BouquetsControl> buyers = bouquets_control_;
    fly_comb_controller_->fly(image, start, end, size, [buyers, comb] {
      if (const boost::shared_ptr<BouquetsControl> control = buyers.lock()) control->deliver_comb(comb);
    });
  }
  // This needs only the controller and not the buyers' panel, so once the controller has been made
  // a comb is recorded and taken from the manager even after the panel is gone. The list may be
  // last_comb_cells_ itself, in which case there is nothing to copy.
  if (fly_comb_controller_) {
    if (&cells != &last_comb_cells_) last_comb_cells_ = cells;
    last_comb_ = comb;
    combs_manager_.remove(comb);
  }
}

// Answers false while there is no dead-limit control, which is the case before create_controls and
// again after finish, so a level that is finishing no longer reports a loss.
bool Level::is_level_failed() { return dead_limit_control_ && dead_limit_control_->is_limit_reached(); }

// The backing under the board, from the skin's pieces; a skin without the
// whole set of back-board pieces gives none.
fw::Control* Level::create_back_board_control() {
  fw::Skin* skin = fw::skin();
  const CellSkin* cells = cell_skin();
  if (!skin || !cells) return nullptr;
  for (int k = 0; k < 4; ++k)
    if (!skin->lookup_image("root/border_and_shadow_" + std::to_string(k)) ||
        !skin->lookup_image("root/center_" + std::to_string(k)))
      return nullptr;
  for (int j = 0; j < 2; ++j)
    if (!skin->lookup_image("root/board_back_" + std::to_string(j))) return nullptr;
  return new BackBoardControl(board_, *cells, "root/back_board");
}

void Level::create_dead_limit_control(fw::Control& parent) {
  dead_limit_control_.reset(new DeadLimitControl("root/dead_limit_control", this));
  parent.add_control(dead_limit_control_.get());
}

void Level::create_bouquets_control(fw::Control& parent) {
  combs_manager_.update_images();
  // Buyers read from a save need the panel even when the manager asks for no more combs, because
  // update hands them to it once the board has arrived.
  if (!combs_manager_.needs_more() && !saved_buyers_) return;
  // Made before the panel, which takes its pointer. It gets its layer later, in
  // attach_effect_layer.
  gold_effect_controller_.reset(new GetGoldEffectController);
  bouquets_control_.reset(new BouquetsControl("root/bouquets", this, gold_effect_controller_.get()));
  parent.add_control(bouquets_control_.get());
}

void Level::create_game_stat_control(fw::Control& parent) {
  game_stat_control_.reset(new GameStatControl("root/game_stat", &game_->game_stat()));
  parent.add_control(game_stat_control_.get());
}

// Needs the board control to exist already, since the panel is given its pointer. With no bonus
// enabled there is no panel, and the other methods test for that.
void Level::create_select_bonus_control(fw::Control& parent) {
  if (!game_->bonuses().any_enabled()) return;
  select_bonus_control_.reset(new SelectBonusControl(&parent, "root/select_bonus_control",
                                                     &game_->bonus_counts(), board_control_.get()));
}

void Level::release_dead_limit_control() { dead_limit_control_.reset(); }
void Level::release_bouquets_control() { bouquets_control_.reset(); }
void Level::release_game_stat_control() { game_stat_control_.reset(); }
void Level::release_select_bonus_control() { select_bonus_control_.reset(); }

// Builds the controls once; a second call does nothing until release_controls has run. The order
// matters: the board control is built on the manager, the bonus panel takes the board control, and
// the manager can be attached to the control and its selection only when both exist. The derived
// level adds its own controls last.
void Level::create_controls(fw::Control& parent) {
  if (controls_created_) return;
  controls_created_ = true;
  create_dead_limit_control(parent);
  complete_effect_.reset(new LevelCompleteEffectControl(&parent));
  board_manager_.reset(new BoardManager(this, board_, cell_skin(), play_.get()));
  back_board_control_.reset(create_back_board_control());
  board_control_.reset(new BoardControl(board_manager_.get()));
  board_control_->selection()->set_large(record_->large_selection);
  const CellSkin* skin = cell_skin();
  if (skin) {
    board_control_->set_position(as_point(skin->origin()));
    const math::Vector2<int> size = skin->board_size();
    board_control_->set_dimensions(math::Dimensions2<int>(size.x, size.y));
  }
  if (back_board_control_) parent.add_control(back_board_control_.get());
  parent.add_control(board_control_.get());
  // Both stay hidden until start_board_arrival shows them.
  board_control_->hide();
  if (back_board_control_) back_board_control_->hide();
  // Off the screen's right edge until the board slides in.
  move_board(fw::Skin::design_size().first - board_control_->position().x);
  create_bouquets_control(parent);
  create_game_stat_control(parent);
  create_select_bonus_control(parent);
  board_manager_->attach_control(board_control_.get(), board_control_->selection());
  create_level_controls(parent);
}

void Level::release_controls() {
  if (!controls_created_) return;
  controls_created_ = false;
  // Every running animation moves views of the manager or redraws a control
  // that goes now.
  controllers_.clear();
  release_level_controls();
  release_base_controls();
}

// Releases in the reverse direction of use: the bonus panel goes before the board control it was
// given, and the board control before the manager it was built on. The destructor calls this as
// well, so it must not rely on the derived level.
void Level::release_base_controls() {
  release_select_bonus_control();
  release_game_stat_control();
  release_bouquets_control();
  release_dead_limit_control();
  complete_effect_.reset();
  back_board_control_.reset();
  board_control_.reset();
  board_manager_.reset();
}

void Level::attach_effect_layer(FlyFlowersEffectLayer* layer) {
  butterfly_manager_.attach_effect_layer(layer, controllers_);
  whirl_visualizer_.reset(new WhirlVisualizer(&whirl_effect_));
  layer->add_visualizer(whirl_visualizer_.get());
  // Only a level with a buyers' panel gets the flights of combs and gold. The gold controller was
  // made together with that panel, so it can be used here without a test of its own.
  if (!bouquets_control_) return;
  fly_comb_controller_.reset(new FlyCombController(layer));
  controllers_.push_back(fly_comb_controller_);
  layer->add_visualizer(fly_comb_controller_.get());
  gold_effect_controller_->set_control(layer);
  controllers_.push_back(gold_effect_controller_);
  layer->add_visualizer(gold_effect_controller_.get());
}

// Shifts the board and its backing by the same distance, so they stay aligned while sliding.
void Level::move_board(int dx) {
  if (board_control_) {
    const math::Point2<int> p = board_control_->position();
    board_control_->set_position(math::Point2<int>(p.x + dx, p.y));
  }
  if (back_board_control_) {
    const math::Point2<int> p = back_board_control_->position();
    back_board_control_->set_position(math::Point2<int>(p.x + dx, p.y));
  }
}

void Level::place_board_at_origin() {
  const CellSkin* skin = cell_skin();
  if (board_control_) board_control_->set_position(skin ? as_point(skin->origin()) : math::Point2<int>(0, 0));
  if (back_board_control_) back_board_control_->set_position(math::Point2<int>(0, 0));
}

void Level::update(float dt) {
  // The callback is taken out of the member before it is called, so that it can set a new one
  // through finish without that being cleared afterwards. It fires in the first update in which
  // update_finish reports that no effect is running.
  if (finish_callback_ && !update_finish(dt)) {
    const boost::function<void()> callback = std::move(finish_callback_);
    finish_callback_.clear();
    callback();
  }
  update_controllers(controllers_, dt);
  if (board_manager_) board_manager_->update();
  whirl_effect_.update(dt);
  if (board_control_) board_control_->update(dt);
  if (bouquets_control_) {
    if (bouquets_slide_speed_ > 0) {
      const math::Point2<int> p = bouquets_control_->position();
      bouquets_control_->set_position(math::Point2<int>(p.x + bouquets_slide_speed_, p.y));
    }
    bouquets_control_->update(dt);
    // The dismissed panel moves 10 to the right in each update and is dropped when it is done or
    // has reached x = 800, whichever comes first.
    if (bouquets_control_->is_done() || bouquets_control_->position().x >= 800) {
      bouquets_slide_speed_ = 0;
      bouquets_control_.reset();
    }
  }
  if (complete_effect_ && complete_effect_->is_running()) complete_effect_->update(dt);
  on_update(dt);
  if (board_arriving_ && board_control_) {
    // The board moves 100 to the left in each update until it has passed its origin, then it is
    // set exactly on it. From x = 800 with an origin of 40, the eighth step reaches 0 and the
    // board is placed at 40. The test is strict, so a board exactly on its origin takes one more
    // step before it is placed.
    move_board(-100);
    const CellSkin* skin = cell_skin();
    const int origin_x = skin ? skin->origin().x : 0;
    if (!slide_board_in_ || board_control_->position().x < origin_x) {
      board_arriving_ = false;
      place_board_at_origin();
      if (bouquets_control_ && saved_buyers_) {
        // The buyers are restored before board_shown is sent, so the listeners are told of the
        // board only when its buyers are back. Dropping saved_buyers_ also makes save store the
        // panel's buyers from now on.
        bouquets_control_->restore_buyers(*saved_buyers_);
        saved_buyers_.reset();
      }
      game_->listeners().board_shown(*board_manager_);
    }
    on_board_moved(board_control_->position());
  }
  if (select_bonus_control_) {
    // While the buyers' panel is still there, a completed level leaves the bonus panel open.
    if (is_level_complete() && !bouquets_control_) select_bonus_control_->close();
    select_bonus_control_->update(dt);
    if (select_bonus_control_->is_closed()) select_bonus_control_.reset();
  }
  if (leave_callback_) {
    if (!board_gone_ && board_control_) {
      move_board(50);
      // From x = 40 with an application width of 800, fifteen steps of 50 reach 790 and the
      // sixteenth reaches 840, which counts as gone.
      board_gone_ = board_control_->position().x >= application_width();
      // The rims of the backing and the cells reach a few pixels left of the
      // board's edge: a board that has left shows nothing at all.
      if (board_gone_) {
        board_control_->set_visible(false);
        if (back_board_control_) back_board_control_->set_visible(false);
      }
      on_board_moved(board_control_->position());
    }
    // Leaving waits for both the board and the completion effect, in whichever order they end. As
    // with the finish callback, the member is emptied before the call.
    if (board_gone_ && (!complete_effect_ || complete_effect_->is_over())) {
      board_gone_ = false;
      const boost::function<void()> callback = std::move(leave_callback_);
      leave_callback_.clear();
      callback();
    }
  }
}

void Level::start_board_arrival() {
  play_game_sound("/board/board_arrive");
  board_arriving_ = true;
  if (board_control_) board_control_->set_visible(true);
  if (back_board_control_) back_board_control_->set_visible(true);
}

// Starts the end of play and returns at once; the callback comes from a later update, after the
// effect that on_finish may have started. A failed level drops the bonus panel immediately, while
// a won one lets it close over the following updates. The dead-limit and statistics controls go in
// both cases.
void Level::finish(fw::Control& parent, const boost::function<void()>& callback, bool failed) {
  if (bouquets_control_) {
    bouquets_slide_speed_ = 10;
    bouquets_control_->dismiss();
  }
  if (select_bonus_control_) {
    if (failed)
      select_bonus_control_.reset();
    else
      select_bonus_control_->close();
  }
  dead_limit_control_.reset();
  game_stat_control_.reset();
  finish_callback_ = callback;
  on_finish(parent, failed);
}

void Level::leave(const boost::function<void()>& callback) {
  if (bouquets_control_) {
    bouquets_slide_speed_ = 10;
    bouquets_control_->dismiss();
  }
  leave_callback_ = callback;
  if (complete_effect_) complete_effect_->start();
  // A level whose board does not slide out counts it as gone from the start, so only the
  // completion effect delays the callback.
  if (!slide_board_out_) board_gone_ = true;
}

// Without a bonus panel the answer is false and out is left unchanged.
bool Level::bonus_button_position(const std::string& bonus, math::Point2<int>& out) const {
  if (!select_bonus_control_) return false;
  out = select_bonus_control_->bonus_position(bonus);
  return true;
}

// Does not look at any cell, so the caller must make sure that a dead cell was really taken away,
// and that on_cell_removed has not counted the same one.
void Level::remove_dead_cell() {
  --dead_count_;
  if (dead_limit_control_) dead_limit_control_->remove_dead();
}

void Level::start_whirl(const math::Point2<int>& centre) { whirl_effect_.start(centre); }

// Writes the fields in exactly the order in which load reads them, starting with a version of 0. A
// change to one method needs the same change in the other.
void Level::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  board_.write(stream);
  combs_manager_.save(stream);
  level_stat_.write(stream);
  write_butterflies(stream, butterfly_manager_);
  stream.write_4(static_cast<int32_t>(dead_count_));
  stream.write_4(static_cast<int32_t>(turns_to_ill_));
  stream.write_4(static_cast<int32_t>(dec_turns_counter_));
  write_born_ice(stream, born_ice_manager_);
  io::write_count(stream, comb_set_.size());
  for (const CombSet::value_type& entry : comb_set_) {
    if (stream.failed()) break;
    io::write_string(stream, entry.first);
    stream.write_4(static_cast<int32_t>(entry.second));
  }
  stream.write_4(static_cast<uint32_t>(0));  // the whirl is not stored
  // Buyers read from a save wait for the board to arrive before the counter
  // shows them: until then they are the buyers, stored as they were read.
  if (saved_buyers_) {
    stream.write_1(true);
    write_buyer_states(stream, *saved_buyers_);
    return;
  }
  // The panel is stored only while it has a buyer or the manager needs more combs; otherwise a
  // single false byte ends the block.
  const bool buyers_active =
      bouquets_control_ && (bouquets_control_->has_buyer() || combs_manager_.needs_more());
  stream.write_1(buyers_active);
  if (!buyers_active) return;
  // Combs in the air reach their buyers before the buyers are stored.
  if (fly_comb_controller_) fly_comb_controller_->complete_all();
  std::list<BouquetsControl::BuyerData> buyers;
  bouquets_control_->save_buyers(buyers);
  write_buyer_states(stream, buyers);
}

void Level::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  board_.read(stream);
  combs_manager_.load(stream);
  level_stat_.read(stream);
  read_butterflies(stream, butterfly_manager_);
  int32_t dead_count = 0, turns_to_ill = 0, dec_turns_counter = 0;
  stream.read_4(dead_count);
  stream.read_4(turns_to_ill);
  stream.read_4(dec_turns_counter);
  // The counters are read into locals and checked first, so a short or refused save leaves the
  // level's own counters as they were. The board has been read by now, and the check measures the
  // dead count against its size.
  if (!stream.good()) return;
  if (!counters_in_range(dead_count, turns_to_ill, dec_turns_counter)) {
    stream.setstate(io::Stream::fail);
    return;
  }
  dead_count_ = dead_count;
  turns_to_ill_ = turns_to_ill;
  dec_turns_counter_ = dec_turns_counter;
  read_born_ice(stream, born_ice_manager_);
  comb_set_.clear();
  uint32_t count = 0;
  if (io::read_count(stream, count))
    for (uint32_t i = 0; i < count; ++i) {
      std::string name;
      int32_t n = 0;
      if (!io::read_string(stream, name) || !stream.read_4(n) || !stream.good()) break;
      comb_set_[name] = n;
    }
  uint32_t whirl = 0;
  // Read only to keep the stream in step with save; the value is not used.
  stream.read_4(whirl);
  saved_buyers_.reset();
  uint8_t active = 0;
  if (stream.read_1(active) && active != 0) {
    // The buyers are parked here until the board has arrived, and create_bouquets_control takes
    // their presence as a reason to make the panel.
    saved_buyers_.reset(new std::list<BouquetsControl::BuyerData>);
    read_buyer_states(stream, *saved_buyers_);
  }
}

// The counters of the ill and dead rules as play leaves them: the dead
// cells are cells of the board; the threshold is the record's, or 1 and more
// once it has been lowered; the turns towards its next lowering are counted
// from 0. Play raises them one at a time, so none comes near the int limit.
bool Level::counters_in_range(int32_t dead_count, int32_t turns_to_ill, int32_t dec_turns_counter) const {
  // On a board of 10 by 8 a dead count of 80 passes and 81 is refused. The product is formed in 64
  // bits so that it cannot overflow.
  const int64_t places = int64_t(board_.width()) * board_.height();
  const bool threshold_ok =
      turns_to_ill == record_->turns_to_ill || (turns_to_ill >= 1 && turns_to_ill <= max_play_count);
  if (dead_count >= 0 && dead_count <= places && threshold_ok && dec_turns_counter >= 0 &&
      dec_turns_counter <= max_play_count)
    return true;
  io::io_error_channel().line() << "Saved level counters refused (dead " << dead_count << " on a board of "
                                << places << " places, turns to ill " << turns_to_ill << ", turns counted "
                                << dec_turns_counter << ")." << std::endl;
  return false;
}

int count_web_cells(const Board& board) {
  int n = 0;
  for (int32_t x = 0; x < board.width(); ++x)
    for (int32_t y = 0; y < board.height(); ++y) n += board.cell(x, y).cover() == cover_web;
  return n;
}

int count_weed_cells(const Board& board) {
  int n = 0;
  for (int32_t x = 0; x < board.width(); ++x)
    for (int32_t y = 0; y < board.height(); ++y) n += board.cell(x, y).cover() == cover_weed;
  return n;
}

}  // namespace lumbrel
}  // namespace corva
