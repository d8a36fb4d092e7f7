/*
 * Runs the levels where webs or weeds must be cleared off the cells. A chain, a death or a removal
 * clears the cover on the board at once and sends its picture flying to the progress bar; the
 * remaining count drops only when it lands. The board and the count can therefore differ while
 * covers are in flight. The two derived levels supply the sounds, highlight and tutorial cut-outs.
 * The total must be set, by filling the board or by loading, before the controls are created.
 */
#include "game/levels/ClearLevels.h"

#include <algorithm>
#include <string>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/controls/BoardControl.h"
#include "game/controls/HighlightControls.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/controls/RemovedSpecialCellsProgressControl.h"
#include "game/controls/StarExplosionControl.h"
#include "game/effects/FlyControllers.h"
#include "game/effects/FlyFlowersEffectLayer.h"
#include "game/levels/GameIds.h"
#include "game/levels/LevelLayout.h"
#include "game/levels/LevelSession.h"
#include "game/levels/TutorialPictures.h"

namespace corva {
namespace lumbrel {

namespace {

// Fewer covers left than this start the highlight.
const int32_t highlight_below = 15;
const float highlight_period = 3.0f;

// Any cover other than the web gets the weed filler.
BoardIniter* make_filler(const LevelRecord& record, CellGenerator& generator, int32_t cover) {
  if (cover == cover_web) return new WebBoardIniter(record, generator);
  return new WeedBoardIniter(record, generator);
}

}  // namespace

// The filler is built from generator_, and members are initialised in declaration order, so
// generator_ must stay declared before filler_.
ClearCoverLevel::ClearCoverLevel(Game* game, const LevelRecord& record, int32_t cover)
    : Level(game, record),
      cell_skin_(record.flowers_set, record.skin_size_set, board_position(record),
                 board_dimensions(record)),
      generator_(record),
      filler_(make_filler(record, generator_, cover)),
      cover_(cover) {}

ClearCoverLevel::~ClearCoverLevel() {
  // The controls go before the skin and board they show.
  finishing_burst_.reset();
  arrival_bursts_.reset();
  highlight_.reset();
  progress_.reset();
  gather_effect_.reset();
}

// Counts what is on the board now, leaving out covers in flight. With 20 in total, 17 on the board
// and one flying, this gives 17 while remaining_ is 18.
int ClearCoverLevel::count_covers() const {
  return cover_ == cover_web ? count_web_cells(board()) : count_weed_cells(board());
}

CellSkin::ImagePtr ClearCoverLevel::cover_image() const {
  return cover_ == cover_web ? cell_skin_.web_image() : cell_skin_.weed_image();
}

// Answers true only if a cover was there. The cover is removed from the cell before the flight
// starts, so a second event for the same cell finds none and cannot count it twice.
bool ClearCoverLevel::clear_cover(BoardManager& manager, const CellIndex& at) {
  Board& cells = manager.board();
  if (!cells.contains(at)) return false;
  Cell& cell = cells.cell(at);
  if (cell.cover() != cover_) return false;
  on_cover_cleared();
  cell.set_cover(cover_none);
  // Once the finish dropped the bar a cover has nowhere to fly and is not
  // counted any more.
  if (!progress_ || !gather_effect_) return true;
  const math::Vector2<int> origin = cell_skin_.origin();
  const math::Vector2<int> place = cell_skin_.cell_position(at.x, at.y);
  const math::Point2<int> start(origin.x + place.x, origin.y + place.y);
  const math::Dimensions2<int> size = progress_->icon_size();
  // Half the icon size is taken off so that the picture lands centred on the bar: for a centre of
  // (400, 50) and a 40 by 30 icon the target is (380, 35).
  const math::Point2<int> target =
      plus(progress_->center(), progress_->absolute_position());
  // The callback holds a bare pointer to this level, so a flight must not land after the level is
  // gone.
  gather_effect_->launch(cover_image(), start,
                         math::Point2<int>(target.x - size.width / 2, target.y - size.height / 2), size,
                         [this]() { on_cover_arrived(); });
  return true;
}

// A flight may land after the bar was dropped; it then changes nothing.
void ClearCoverLevel::on_cover_arrived() {
  if (!progress_) return;
  --remaining_;
  progress_->add_removed();
  // The number is written into the tooltip's text, so the tooltip has to be rebuilt after each
  // change.
  build_tooltip();
  // The step from 15 to 14 starts the highlight; later arrivals find it running and do not restart
  // it.
  if (highlight_ && !highlight_->is_highlighting() && remaining_ < highlight_below)
    highlight_->start_highlight(highlight_period);
  if (arrival_bursts_)
    arrival_bursts_->explode(plus(progress_->absolute_position(), progress_->center()), 10, 100.0f, 0.1f,
                             400.0f);
  play_game_sound("/board/gather_flowers_detonate");
}

// on_cover_cleared runs for each cover, on_chain_cleared at most once for the chain. Cleared
// places are marked for the removal that follows.
void ClearCoverLevel::on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) {
  bool any = false;
  for (const CellIndex& at : cells)
    if (clear_cover(manager, at)) {
      cleared_places_.insert(at);
      any = true;
    }
  if (any) on_chain_cleared();
}

void ClearCoverLevel::on_cell_died(BoardManager& manager, const CellIndex& at) { clear_cover(manager, at); }

void ClearCoverLevel::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  Level::on_cell_removed(manager, at);
  // A marked place had its cover counted with the chain, so this removal leaves the place alone.
  // Erasing uses up the mark, and the next removal there clears a cover as usual.
  if (cleared_places_.erase(at)) return;
  clear_cover(manager, at);
}

// Places off the board count as plain, and so do cells with a cover of the other kind.
bool ClearCoverLevel::is_plain_cell(const CellIndex& at) {
  if (!board().contains(at)) return true;
  return board().cell(at).cover() != cover_;
}

// The effect is shared with the controllers list but given to the layer as a bare pointer, so it
// must live as long as the layer draws it. Until this has run, cleared covers do not fly and are
// not counted.
void ClearCoverLevel::attach_effect_layer(FlyFlowersEffectLayer* layer) {
  Level::attach_effect_layer(layer);
  gather_effect_.reset(new GatherEffectController(layer));
  controllers().push_back(gather_effect_);
  layer->add_visualizer(gather_effect_.get());
}

void ClearCoverLevel::init_board() {
  filler_->init(board());
  // Both counts come from the filled board itself, so they match what was really placed.
  remaining_ = total_ = count_covers();
}

void ClearCoverLevel::on_update(float dt) {
  if (highlight_) highlight_->update(dt);
  if (arrival_bursts_) arrival_bursts_->update(dt);
}

void ClearCoverLevel::create_level_controls(fw::Control& parent) {
  progress_.reset(new RemoveSpecCellsProgressControl("root/remove_spec_cell_progress"));
  progress_->set_total(total_);
  const int counted = count_covers();
  // The bar starts from the board, not from the stored remaining count. If a game was saved with
  // 20 in total, 17 on the board and one in flight, it shows 3 removed and remaining_ becomes 17:
  // the flight counts as landed.
  progress_->set_removed(total_ - counted);
  remaining_ = counted;
  progress_->set_icon(cover_image());
  highlight_.reset(make_highlight(parent));
  // A restored board may already be below the limit, with no arrival to start the highlight.
  if (!highlight_->is_highlighting() && remaining_ < highlight_below)
    highlight_->start_highlight(highlight_period);
  // The parent gets a bare pointer; progress_ remains the owner.
  parent.add_control(progress_.get());
  arrival_bursts_.reset(new StarExplosionControl(&parent, "root/main_menu/cursor_menu_star/t", 4));
  build_tooltip();
}

void ClearCoverLevel::build_tooltip() {
  if (!progress_) return;
  fw::Skin* skin = fw::skin();
  if (!skin) return;
  boost::shared_ptr<fw::Tooltip> tooltip(new fw::Tooltip("root/tooltips/tooltip", fw::common_property_manager_id));
  boost::shared_ptr<fw::TextSpot> text(new fw::TextSpot);
  text->set_dimensions(math::Dimensions2<int>(200, 0));
  text->set_font(skin->font("root/tooltips/tooltip/font"));
  Substitutions substitutions;
  substitutions.set(L"%left%", remaining_);
  text->set_text(skin->text_replaced(tooltip_text(), substitutions));
  tooltip->set_content(boost::shared_ptr<fw::Control>(new ImageWithTextControl(tooltip_icon(), 1.0f, text, 5)));
  progress_->set_tooltip(tooltip);
}

// The gather effect is kept, so flights may go on; their arrivals find no bar and stop there.
void ClearCoverLevel::release_level_controls() {
  progress_.reset();
  highlight_.reset();
  arrival_bursts_.reset();
  finishing_burst_.reset();
}

// The burst position is read before the bar is dropped. Dropping it, after a win or a failure,
// also ends the counting of covers.
void ClearCoverLevel::on_finish(fw::Control& parent, bool failed) {
  if (!failed) {
    const math::Point2<int> at =
        progress_ ? plus(progress_->absolute_position(), progress_->center()) : math::Point2<int>(0, 0);
    start_finishing_burst(parent, gather_effect_.get(), arrival_bursts_, finishing_burst_, at);
  }
  progress_.reset();
}

bool ClearCoverLevel::update_finish(float dt) { return step_finishing_effect(finishing_burst_, dt); }

// Polled until it decides. The base level's tutorial goes first and leaves tutorial_decided_
// unset, so this one can still follow at a later poll.
boost::shared_ptr<fw::BasicScreen> ClearCoverLevel::make_tutorial(GameSession* session) {
  typedef boost::shared_ptr<fw::BasicScreen> Screen;
  const Screen base = Level::make_tutorial(session);
  if (base) return base;
  if (tutorial_decided_) return Screen();
  // The board is still sliding in: ask again at the next poll.
  if (!board_control() || board_control()->position().x != cell_skin_.origin().x) return Screen();
  // Set before the remaining checks, so a missing session or a tutorial already shown settles the
  // question for good.
  tutorial_decided_ = true;
  if (!session || session->tutorial_shown(tutorial_key())) return Screen();
  TutorialScreens* screens = session->tutorial_screens();
  if (!screens) return Screen();
  const math::Dimensions2<int> size = application_size();
  boost::shared_ptr<Pax::MemoryImage> picture(new Pax::MemoryImage);
  picture->Create(std::max(size.width, 0), std::max(size.height, 0));
  // Shading covers the whole picture, so it has to come before the cut-outs for the bar and the
  // derived level's windows.
  shade_image(*picture);
  fw::Skin* skin = fw::skin();
  if (skin) cut_out_image(*picture, math::Point2<int>(0, 132), skin->image("root/tutorial/remove_spec_cell_ctrl_fader").get());
  cut_tutorial_windows(*picture);
  const std::string text = skin ? corva::narrow(skin->text(tutorial_text())) : std::string();
  return screens->simple(session, picture, text, math::Point2<int>(30, 170), tutorial_key(), true, true);
}

void ClearCoverLevel::save(io::OStream& stream) {
  stream.write_4(static_cast<uint32_t>(0));
  Level::save(stream);
  stream.write_4(remaining_);
  stream.write_4(total_);
  generator_.save(stream);
}

// The base level is read first because count_covers needs its board. The generator is read only
// after the counts are accepted.
void ClearCoverLevel::load(io::IStream& stream) {
  uint32_t version = 0;
  stream.read_4(version);
  Level::load(stream);
  int32_t remaining = 0;
  int32_t total = 0;
  if (!stream.read_4(remaining) || !stream.read_4(total) || !stream.good()) return;
  // The counts must hold for the board just read: the bar counts the covers
  // gone as total less those on the board.
  const int covers = count_covers();
  // A total of 10 with 17 covers on the board would make the bar start at -7 removed. remaining is
  // not compared with the covers, since it may rightly be higher when the game was saved during a
  // flight.
  if (remaining < 0 || total < 0 || total < covers) {
    io::io_error_channel().line() << "Saved cover counts " << remaining << " of " << total << " refused for a board with "
                                  << covers << " covers." << std::endl;
    stream.setstate(io::Stream::fail);
    return;
  }
  remaining_ = remaining;
  total_ = total;
  generator_.load(stream);
}

ClearWebLevel::ClearWebLevel(Game* game, const LevelRecord& record) : ClearCoverLevel(game, record, cover_web) {}

ClearWebLevel::~ClearWebLevel() = default;

// One sound for the whole chain, however many webs it cleared; a web lost through a death or a
// removal does not come through here.
void ClearWebLevel::on_chain_cleared() { play_game_sound("/board/web_submit"); }

// Lays a flat backing under the web picture. Without a web image the icon is 0 by 0.
boost::shared_ptr<Pax::Image> ClearWebLevel::tooltip_icon() {
  const CellSkin::ImagePtr web = cover_image();
  boost::shared_ptr<Pax::MemoryImage> icon(new Pax::MemoryImage);
  const int w = web ? web->GetWidth() : 0, h = web ? web->GetHeight() : 0;
  icon->Create(w, h);
  uint32_t* bits = icon->GetBits();
  if (bits) std::fill(bits, bits + std::size_t(w) * std::size_t(h), 0x96000000u);
  // The pixels were written directly, so the image is told of the change before it is drawn on.
  icon->OnBitsChanged();
  if (web) {
    Pax::Graphics g(icon.get());
    g.DrawImage(web.get(), 0, 0);
  }
  return icon;
}

HighlightCellsControl* ClearWebLevel::make_highlight(fw::Control& parent) {
  return new HighlightWebControl(&parent, this);
}

const std::string& ClearWebLevel::tutorial_key() const { return tutorial_clear_web; }

// Draws the whole board control into an image of its own size and uses that as the shape to cut.
// The inner block ends the Graphics before the image is read.
void ClearWebLevel::cut_tutorial_windows(Pax::MemoryImage& picture) {
  BoardControl* control = board_control().get();
  if (!control) return;
  const math::Dimensions2<int> size = control->dimensions();
  Pax::MemoryImage image;
  image.Create(std::max(size.width, 0), std::max(size.height, 0));
  image.Clear();
  {
    Pax::Graphics g(&image);
    control->draw_at(&g, 0, 0);
  }
  cut_out_image(picture, control->absolute_position(), &image);
}

ClearWeedLevel::ClearWeedLevel(Game* game, const LevelRecord& record)
    : ClearCoverLevel(game, record, cover_weed) {}

ClearWeedLevel::~ClearWeedLevel() = default;

// Played for each weed, so a chain over three weeds asks for it three times.
void ClearWeedLevel::on_cover_cleared() { play_game_sound("/board/weed_submit"); }

HighlightCellsControl* ClearWeedLevel::make_highlight(fw::Control& parent) {
  return new HighlightWeedControl(&parent, this);
}

const std::string& ClearWeedLevel::tutorial_key() const { return tutorial_clear_weed; }

// Unlike the web level, cuts out just the cells that still carry a weed, one by one.
void ClearWeedLevel::cut_tutorial_windows(Pax::MemoryImage& picture) {
  const BoardManager* manager = board_manager().get();
  if (!manager) return;
  const Board& cells = manager->board();
  for (int32_t y = 0; y < cells.height(); ++y)
    for (int32_t x = 0; x < cells.width(); ++x)
      if (cells.cell(x, y).cover() == cover_weed) cut_out_cell(picture, *manager, *cell_skin(), CellIndex(x, y));
}

}  // namespace lumbrel
}  // namespace corva
