/*
 * Runs a board's butterflies from the game's listener events. A submitted chain ticks down the
 * wait, may set the butterfly cover on a random cell, then pays for the covered cells it holds;
 * the cover comes off only when the cell is removed or dies. The covers say where butterflies sit
 * while present_ and remaining_ just count them, so they must change together. Free functions save
 * and load the counters and fill the game's bouquet prizes.
 */
#include "game/board/ButterflyManager.h"

#include <boost/bind/bind.hpp>

#include <string>

#include "corva/Rand.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "corva/fw/xml/Document.h"
#include "corva/io/Stream.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "game/board/BoardManager.h"
#include "game/board/CellSkin.h"
#include "game/board/CellView.h"
#include "game/board/GameSound.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const default_font = "root/butterfly/font";

}  // namespace

ButterflyManager::ButterflyManager(Game* game, int32_t count) : game_(game), remaining_(count) {
  // Read for the skin's sake only; no rule of the game uses them.
  if (fw::Skin* skin = fw::skin()) {
    gold_image_ = skin->image("root/butterfly/gold");
    gold_target_ = skin->position("root/bouquets/gold_target");
    gold_offset_ = skin->offset("root/butterfly/gold");
  }
  // Drawn before the properties are bound: always from the built-in bounds.
  turns_to_next_ = draw_wait();
  if (game_) game_->listeners().add(this);

  using properties::PropertySimpleUpdater;
  // Points, font and colour are baked into the cached picture, so a change to one of them drops it
  // and the next paid catch draws it anew.
  const boost::function<void()> reset = boost::bind(&ButterflyManager::reset_points_image, this);
  holder_.reset(new fw::FwPropertyHolder("root/common/butterlfy", false));
  holder_->get_int("points", points_, properties::make_value_updater(points_, reset));
  holder_->property("font", default_font,
                    properties::PropertyValueUpdaterPtr(new PropertySimpleUpdater(reset)));
  holder_->get_color("color", Pax::Color(0, 0, 0, 255),
                     properties::PropertyValueUpdaterPtr(new PropertySimpleUpdater(reset)));
  // New bounds count from the next draw; a wait already running keeps its length.
  holder_->get_int("min_turns_to_next", min_turns_to_next_,
                   properties::make_value_updater(min_turns_to_next_));
  holder_->get_int("max_turns_to_next", max_turns_to_next_,
                   properties::make_value_updater(max_turns_to_next_));
}

ButterflyManager::~ButterflyManager() {
  if (game_) game_->listeners().remove(this);
}

// The upper bound is exclusive: with 5 and 10, a random 13 gives 5 + 13 % 5 = 8. Equal bounds fail
// the test, which keeps the modulo from dividing by zero, and the 0 returned makes the next chain
// try an arrival.
int32_t ButterflyManager::draw_wait() const {
  if (min_turns_to_next_ > 0 && min_turns_to_next_ < max_turns_to_next_)
    return min_turns_to_next_ + corva::rand() % (max_turns_to_next_ - min_turns_to_next_);
  return 0;
}

void ButterflyManager::on_chain_submitted(BoardManager& manager, const std::set<CellIndex>& cells) {
  // A wait of 5 runs out on the fifth chain. The next wait is drawn whether or not a butterfly
  // finds a place, and one that settles on a cell of this chain is already seen by the loop below.
  if (--turns_to_next_ <= 0) {
    turns_to_next_ = draw_wait();
    try_arrive(manager);
  }
  CellViewGrid& views = manager.views();
  for (const CellIndex& at : cells) {
    const CellView& view = *views.view(at);
    if (view.cell().cover() != cover_butterfly) continue;
    // The cover stays on after payment, so it cannot tell a paid butterfly from a new one.
    if (paid_.count(at)) continue;
    play_game_sound("/board/butterfly_submit");
    Level* level = game_ ? game_->level() : nullptr;
    if (!level) continue;
    paid_.insert(at);
    if (!points_image_) make_points_image();
    level->level_stat().add_points(points_);
    game_->game_stat().add_points(points_);
    math::Point2<int> start(view.position_x(), view.position_y());
    // The text starts half a picture in from the cell's position: a cell at (100, 50) with a 60 x
    // 40 picture gives (130, 70), before the skin's origin is added.
    if (const CellView::ImagePtr image = view.image()) {
      start.x += image->GetWidth() / 2;
      start.y += image->GetHeight() / 2;
    }
    if (const CellSkin* skin = level->cell_skin()) {
      start.x += skin->origin().x;
      start.y += skin->origin().y;
    }
    if (manager.float_strings()) manager.float_strings()->add_string(points_image_, start);
    level->level_stat().inc_butterflies();
  }
}

void ButterflyManager::try_arrive(BoardManager& manager) {
  if (present_ >= remaining_) return;
  CellViewGrid& views = manager.views();
  const int32_t width = views.width(), height = views.height();
  // A board without places has nothing to settle on (and nothing to draw from).
  if (width <= 0 || height <= 0) return;
  // The cap keeps a crowded board from looping forever. If one place in four fits and the draws
  // are even, all 20 miss about 0.3 percent of the time; then the next try waits for the new
  // countdown.
  for (int attempt = 0; attempt < 20; ++attempt) {
    const int32_t x = corva::rand() % width;
    const int32_t y = corva::rand() % height;
    CellView& view = *views.view(x, y);
    Cell& cell = view.cell();
    if (cell.cover() != cover_none || cell.type() == cell_empty || cell.type() == cell_grass ||
        cell.state() != state_normal || view.is_busy())
      continue;
    play_game_sound("/board/butterfly_arrive");
    ++present_;
    cell.set_cover(cover_butterfly);
    if (game_) {
      Level* level = game_->level();
      BoardManager* announcer = level && level->board_manager() ? level->board_manager().get() : &manager;
      game_->listeners().butterfly_arrived(*announcer, CellIndex(x, y));
    }
    return;
  }
}

void ButterflyManager::on_cell_removed(BoardManager& manager, const CellIndex& at) {
  // Done before the cover test, so the place can pay again for a later butterfly whatever its
  // cover is now.
  paid_.erase(at);
  Cell& cell = manager.views().view(at)->cell();
  if (cell.cover() != cover_butterfly) return;
  cell.set_cover(cover_none);
  // Removal uses up one of the level's butterflies, death does not: from 3 remaining and 1
  // present, removal leaves 2 and 0, death 3 and 0.
  --remaining_;
  --present_;
}

void ButterflyManager::on_cell_died(BoardManager& manager, const CellIndex& at) {
  paid_.erase(at);
  Cell& cell = manager.views().view(at)->cell();
  if (cell.cover() != cover_butterfly) return;
  cell.set_cover(cover_none);
  --present_;
}

void ButterflyManager::make_points_image() {
  // Set before the font lookup, so even without a font the pointer is filled and later catches
  // reuse the blank picture until a property change resets it.
  points_image_.reset(new Pax::MemoryImage);
  fw::Skin* skin = fw::skin();
  const std::string font_id = holder_->property("font", default_font, properties::PropertyValueUpdaterPtr());
  const fw::Skin::FontPtr font = skin ? skin->find_font(font_id) : fw::Skin::FontPtr();
  if (!font) {
    points_image_->Create(1, 1);
    points_image_->Clear();
    return;
  }
  const Pax::Color colour = holder_->get_color("color", Pax::Color(0, 0, 0, 255));
  Substitutions substitutions;
  substitutions.set(L"%points%", points_);
  fw::TextSpot spot;
  // Room to lay the text out in; fit_to_text changes the dimensions, so the picture's size must be
  // read after it.
  spot.set_dimensions(math::Dimensions2<int>(800, 600));
  spot.set_alignment(1);
  spot.set_font(font);
  spot.set_color(colour);
  spot.set_text(skin->text_replaced("root/bonus_float_string/@butterfly", substitutions));
  spot.fit_to_text();
  const math::Dimensions2<int> size = spot.dimensions();
  points_image_->Create(size.width, size.height);
  points_image_->Clear();
  Pax::Graphics g(points_image_.get());
  spot.draw(&g);
}

void ButterflyManager::attach_effect_layer(FlyFlowersEffectLayer*, ControllerList&) {}

void write_butterflies(io::OStream& stream, const ButterflyManager& manager) {
  stream.write_4(static_cast<uint32_t>(0));
  stream.write_4(manager.present_);
  stream.write_4(manager.remaining_);
  stream.write_4(manager.turns_to_next_);
}

void read_butterflies(io::IStream& stream, ButterflyManager& manager) {
  // The marks are not in the saved block, so those of the earlier state must not carry over to the
  // loaded board.
  manager.paid_.clear();
  uint32_t version = 0;
  stream.read_4(version);
  stream.read_4(manager.present_);
  stream.read_4(manager.remaining_);
  stream.read_4(manager.turns_to_next_);
}

void read_bouquet_prizes(Game* game) {
  std::vector<BouquetPrize>& prizes = game->bouquet_prizes();
  // Cleared first, so a failed load or a lacking element leaves no prizes from an earlier call.
  prizes.clear();
  fw::xml::Document document;
  if (!document.load(levels_file_path())) return;
  const boost::shared_ptr<fw::xml::Node> node = document.node("root/bouquet_prizes");
  if (!node) return;
  for (const fw::xml::Attribute& a : node->attributes()) {
    BouquetPrize prize;
    prize.name = a.name();
    prize.value = a.as_float();
    prizes.push_back(prize);
  }
}

}  // namespace lumbrel
}  // namespace corva
