/*
 * Runs a timed level that is won when bound_left_, the count of cells on places flagged
 * place_fairy, falls to 0. Filling the board sets the counters; a submitted chain or a removed
 * cell then clears weeds through clear_weed, which sends a picture flying to the progress bar, and
 * on_weed_arrived counts it there. weeds_left_ only feeds the tooltip and the saved block. The
 * progress bar exists from create_level_controls until the finish or the release, so code that
 * uses it outside those tests for null.
 */
#include "game/levels/FairyLevel.h"

#include <algorithm>
#include <cmath>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/GameIds.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/levels/TutorialPictures.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

int count_bound_cells(const Board& board) {
  int n = 0;
  // The comparison turns the masked flag into 0 or 1; adding the masked value itself would add the
  // flag's bit value for each cell.
  for (int32_t y = 0; y < board.height(); ++y)
    for (int32_t x = 0; x < board.width(); ++x) n += (board.cell(x, y).flags() & place_fairy) != 0;
  return n;
}

// filler_ is built from generator_, so generator_ must stay declared before it in the class.
FairyLevel::FairyLevel(Game* game, const LevelRecord& record)
    : Level(game, record),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record),
                 board_dimensions(record)),
      generator_(record),
      filler_(record, generator_),
      fairy_("root/fairy", record.fairy_type),
      clock_("root/levels/fairy/time"),
      time_left_(record.time) {
  // Stays hidden until on_board_moved gives it a place beside the board.
  fairy_.hide();
  // A step before the controls exist counts down from the record's time,
  // not from an unset clock.
  clock_.set_time(time_left_);
}

// The listeners were given the address of a member, so it must be out of their list before the
// member dies, even if release_level_controls was not called.
FairyLevel::~FairyLevel() { game()->listeners().remove(&fairy_); }

// A place off the board counts as plain; testing that first also keeps cell() from being asked for
// it.
bool FairyLevel::is_plain_cell(const CellIndex& at) {
  return !board().contains(at) || board().cell(at).cover() != cover_weed;
}

void FairyLevel::init_board() {
  filler_.init(board());
  // With 12 bound cells the three counters start at 12. Until then they hold -1, so an unfilled
  // board does not pass for a completed level.
  bound_left_ = weeds_left_ = total_ = count_bound_cells(board());
}

bool FairyLevel::is_level_failed() { return Level::is_level_failed() || clock_.is_time_up(); }

// True means a weed was taken off, not that it was counted: weeds_left_ falls only when the flying
// picture arrives.
bool FairyLevel::clear_weed(BoardManager& manager, const CellIndex& at) {
  Board& board = manager.board();
  if (!board.contains(at)) return false;
  Cell& cell = board.cell(at);
  if (cell.cover() != cover_weed) return false;
  play_game_sound("/board/weed_submit");
  // Taken off before the flight starts, so a second call for the same place returns false and
  // launches nothing.
  cell.set_cover(cover_none);
  // After the finish dropped the progress bar the weed has nowhere to fly:
  // it is cleared and counts for nothing.
  if (!progress_ || !gather_effect_) return true;
  const math::Vector2<int> origin = cell_skin_.origin();
  const math::Vector2<int> place = cell_skin_.cell_position(at.x, at.y);
  const math::Point2<int> start(origin.x + place.x, origin.y + place.y);
  const math::Dimensions2<int> size = progress_->icon_size();
  const math::Point2<int> centre = plus(progress_->center(), progress_->absolute_position());
  // The flight aims at the picture's top left corner: a bar centre of (300, 40) and a 32 x 32 icon
  // give (284, 24).
  const math::Point2<int> target(centre.x - size.width / 2, centre.y - size.height / 2);
  gather_effect_->launch(cell_skin_.weed_image(), start, target, size, [this]() { on_weed_arrived(); });
  return true;
}

void FairyLevel::on_weed_arrived() {
  // The finish may drop the bar while a weed is still in the air; such a weed is not counted.
  if (!progress_) return;
  --weeds_left_;
  progress_->add_removed();
  refresh_tooltip();
  if (arrival_bursts_)
    arrival_bursts_->explode(plus(progress_->absolute_position(), progress_->center()), 10, 100.0f, 0.1f,
                             400.0f);
  play_game_sound("/board/gather_flowers_detonate");
}

// Places cleared here are remembered in cleared_, so that on_cell_removed does not try to clear
// them again when their cells leave.
void FairyLevel::on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) {
  for (const CellIndex& at : cells)
    if (clear_weed(manager, at)) cleared_.insert(at);
}

void FairyLevel::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  Level::on_cell_removed(manager, at);
  const Board& board = manager.board();
  if (!board.contains(at)) return;
  // Counted before the cleared_ test below, which returns early; otherwise a bound cell whose weed
  // went with the chain would never bring the level nearer to its end.
  if ((board.cell(at).flags() & place_fairy) != 0) --bound_left_;
  // Erasing uses the entry up, so a later removal at the same place goes through clear_weed again.
  if (cleared_.erase(at)) return;
  clear_weed(manager, at);
}

// Until this has run, clear_weed takes weeds off without a flight and without counting them. The
// layer gets a plain pointer to the same object that gather_effect_ holds.
void FairyLevel::attach_effect_layer(FlyFlowersEffectLayer* layer) {
  Level::attach_effect_layer(layer);
  gather_effect_.reset(new GatherEffectController(layer));
  controllers().push_back(gather_effect_);
  layer->add_visualizer(gather_effect_.get());
}

void FairyLevel::on_update(float dt) {
  // The clock stands still once the last bound cell is gone, so a won level cannot run out of time
  // afterwards. time_left_ follows the clock because save writes it, not the clock.
  if (bound_left_ != 0) {
    clock_.update(dt);
    time_left_ = clock_.time();
  }
  fairy_.update(dt);
  if (arrival_bursts_) arrival_bursts_->update(dt);
}

// The number is part of the text, so a new tooltip is built at each arrival: with 5 weeds left,
// %left% becomes 5.
void FairyLevel::refresh_tooltip() {
  if (!progress_) return;
  fw::Skin* skin = fw::skin();
  if (!skin) return;
  boost::shared_ptr<fw::TextSpot> text(new fw::TextSpot);
  text->set_dimensions(math::Dimensions2<int>(200, 0));
  text->set_font(skin->font("root/tooltips/tooltip/font"));
  Substitutions substitutions;
  substitutions.set(L"%left%", weeds_left_);
  text->set_text(skin->text_replaced("root/tooltips/@clear_weed_fairy_hint", substitutions));
  boost::shared_ptr<fw::Control> content(new ImageWithTextControl(cell_skin_.weed_image(), 1.0f, text, 5));
  boost::shared_ptr<fw::Tooltip> tooltip(
      new fw::Tooltip("root/tooltips/tooltip", fw::names::common_property_manager_id));
  tooltip->set_content(content);
  progress_->set_tooltip(tooltip);
}

void FairyLevel::create_level_controls(fw::Control& parent) {
  parent.add_control(&fairy_);
  progress_.reset(new RemoveSpecCellsProgressControl("root/remove_spec_cell_progress"));
  progress_->set_total(total_);
  // Recounted from the flagged cells now on the board, replacing the weeds_left_ set earlier: a
  // total of 12 with 9 counted starts the bar at 3 removed.
  const int bound = count_bound_cells(board());
  weeds_left_ = bound;
  progress_->set_removed(total_ - bound);
  progress_->set_icon(cell_skin_.weed_image());
  parent.add_control(progress_.get());
  arrival_bursts_.reset(new StarExplosionControl(&parent, "root/main_menu/cursor_menu_star/t", 4));
  // Takes up the time kept in time_left_, so controls built after a load go on from the saved
  // time.
  clock_.set_time(time_left_);
  parent.add_control(&clock_);
  // Must follow the creation of progress_, without which it returns at once.
  refresh_tooltip();
  game()->listeners().add(&fairy_);
}

// The fairy and the clock are members and are only detached from the parent; the controls held by
// pointer are let go.
void FairyLevel::release_level_controls() {
  fairy_.remove_from_parent();
  progress_.reset();
  arrival_bursts_.reset();
  finishing_burst_.reset();
  clock_.remove_from_parent();
  game()->listeners().remove(&fairy_);
}

void FairyLevel::on_finish(fw::Control& parent, bool failed) {
  clock_.stop();
  clock_.hide();
  if (!failed) {
    // Read before the reset below, since the burst starts from the bar's centre.
    const math::Point2<int> centre =
        progress_ ? plus(progress_->absolute_position(), progress_->center()) : math::Point2<int>(0, 0);
    start_finishing_burst(parent, gather_effect_.get(), arrival_bursts_, finishing_burst_, centre);
  }
  progress_.reset();
}

bool FairyLevel::update_finish(float dt) { return step_finishing_effect(finishing_burst_, dt); }

// Moves the fairy by the same offset the board has from its resting origin: with origin (100, 50),
// base (180, 90) and the board at (-300, 50), the fairy stands at (-220, 90).
void FairyLevel::on_board_moved(const math::Point2<int>& board_position) {
  const math::Vector2<int> origin = cell_skin_.origin();
  const math::Point2<int>& base = fairy_.base_position();
  fairy_.set_visible(true);
  fairy_.set_position(math::Point2<int>(board_position.x - origin.x + base.x, board_position.y - origin.y + base.y));
}

boost::shared_ptr<fw::BasicScreen> FairyLevel::make_tutorial(GameSession* session) {
  typedef boost::shared_ptr<fw::BasicScreen> Screen;
  const Screen base = Level::make_tutorial(session);
  if (base) return base;
  if (tutorial_decided_) return Screen();
  TutorialScreens* screens = session ? session->tutorial_screens() : nullptr;
  const boost::shared_ptr<BoardManager>& manager = board_manager();
  if (!screens || !manager || !board_control()) return Screen();
  // Decided once the board stands in place.
  if (board_control()->position().x != cell_skin_.origin().x) return Screen();
  // Set only after the board has arrived, so earlier calls leave the question open and later ones
  // return no screen.
  tutorial_decided_ = true;
  if (session->tutorial_shown(tutorial_clear_weed_fairy)) return Screen();
  fw::Skin* skin = fw::skin();
  const math::Dimensions2<int> size = application_size();
  // The picture covers the application area: it is shaded first, then opened at the progress bar,
  // at each weed-covered cell and at the fairy.
  boost::shared_ptr<Pax::MemoryImage> picture(new Pax::MemoryImage);
  picture->Create(std::max(size.width, 0), std::max(size.height, 0));
  shade_image(*picture);
  if (skin)
    cut_out_image(*picture, math::Point2<int>(0, 132), skin->image("root/tutorial/remove_spec_cell_ctrl_fader").get());
  for (int32_t y = 0; y < board().height(); ++y)
    for (int32_t x = 0; x < board().width(); ++x)
      if (board().cell(x, y).cover() == cover_weed) cut_out_cell(*picture, *manager, cell_skin_, CellIndex(x, y));
  const math::Dimensions2<int> fairy_size = fairy_.dimensions();
  // The fairy is drawn at (0, 0) in a cleared picture of its own size, which is then applied at
  // its position on the screen.
  Pax::MemoryImage fairy_picture;
  fairy_picture.Create(std::max(fairy_size.width, 0), std::max(fairy_size.height, 0));
  fairy_picture.Clear();
  {
    Pax::Graphics g(&fairy_picture);
    fairy_.draw_at(&g, 0, 0);
  }
  cut_out_image(*picture, fairy_.position(), &fairy_picture);
  const std::string text = skin ? corva::narrow(skin->text("root/tutorial/@clear_weed_fairy")) : std::string();
  return screens->simple(session, picture, text, math::Point2<int>(30, 170), tutorial_clear_weed_fairy, true,
                         true);
}

// The order of the fields is the format: load reads them back in the same sequence.
void FairyLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  stream.write_4(bound_left_);
  stream.write_4(weeds_left_);
  stream.write_4(total_);
  stream.write_4(time_left_);
  generator_.save(stream);
  fairy_.save(stream);
}

void FairyLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  // Counters and time wait in locals until they pass the checks, so a refused block leaves those
  // members as they were. The base, the generator and the fairy are read in place before that.
  int32_t bound_left = 0, weeds_left = 0, total = 0;
  float time_left = 0.0f;
  stream.read_4(bound_left);
  stream.read_4(weeds_left);
  stream.read_4(total);
  stream.read_4(time_left);
  generator_.load(stream);
  fairy_.load(stream);
  if (!stream.good()) return;
  // The counters only fall from the bound cells the board was filled with,
  // whose places keep their flag; the clock never runs backwards nor holds
  // more than a clock can.
  const int bound_on_board = count_bound_cells(board());
  // On a board with 12 bound cells a saved total of 10 is refused, as the bar would start at a
  // negative number removed.
  if (bound_left < 0 || weeds_left < 0 || total < bound_on_board) {
    io::io_error_channel().line() << "Saved fairy counters (bound left " << bound_left << ", weeds left "
                                  << weeds_left << ", total " << total << ") disagree with the "
                                  << bound_on_board << " bound cells of the board." << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  // NaN compares false with both limits, so only the isfinite test catches it.
  if (!std::isfinite(time_left) || time_left < 0.0f || time_left > max_clock_seconds) {
    io::io_error_channel().line() << "Saved fairy time left " << time_left << " refused." << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  bound_left_ = bound_left;
  weeds_left_ = weeds_left;
  total_ = total;
  time_left_ = time_left;
  clock_.set_time(time_left_);
}

}  // namespace lumbrel
}  // namespace corva
