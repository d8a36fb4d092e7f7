/*
 * Runs a counter of buyers who order combs and pay when they get them. The counter's update steps
 * its buyers and sends a new one to a free place while the level still needs more combs than are
 * already spoken for. A buyer then moves from an order prompt to a chosen comb, to a reward, and
 * back to an empty place with new timers; clicks and timers both drive these steps. Buyers share
 * the counter's generator and cell types, and a process-wide set of pictures in use. When nothing
 * is left to order, the counter fades out and reports done.
 */
#include "game/controls/BouquetsControl.h"

#include <boost/function.hpp>

#include <set>
#include <stdexcept>
#include <utility>

#include "corva/Log.h"
#include "corva/Lookups.h"
#include "corva/Rand.h"
#include "corva/RefPtrIo.h"
#include "corva/fw/gui/AnimationSpot.h"
#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/io/Channels.h"
#include "corva/io/Stream.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/widgets/WidgetManager.h"
#include "game/board/BoardManager.h"
#include "game/board/CellGenerator.h"
#include "game/board/GameSound.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/effects/FloatPointsImage.h"
#include "game/effects/FloatStringForSubmitController.h"
#include "game/effects/FlyControllers.h"
#include "game/levels/CombsManager.h"
#include "game/levels/GameIds.h"
#include "game/levels/Level.h"
#include "game/session/Game.h"

namespace corva {
namespace lumbrel {

namespace {

LogChannel buyers_log("Buyers", 4, 0);

const char* const picture_prefix = "root/buyers/buyer_";
const int comb_tries = 20;
const int picture_tries = 20;

// Shared by every buyer of the process: the pictures standing at a counter,
// and the number of buyer pictures of the skin (-1 until counted).
std::set<std::string>& pictures_in_use() {
  static std::set<std::string> names;
  return names;
}
int& picture_count() {
  static int count = -1;
  return count;
}
bool& no_pictures_logged() {
  static bool logged = false;
  return logged;
}

// Throws when no skin is loaded, so callers can use the reference without a check.
// count_buyer_pictures asks for the skin itself, because there a missing skin simply means no
// pictures.
fw::Skin& the_skin() {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The buyers need the skin");
  return *skin;
}

// A random value from 0 to 1, both ends possible, given that rand returns 0 to rand_max. The
// timers scale it: 1 + 5 * fraction() lies between 1 and 6.
float fraction() { return static_cast<float>(corva::rand()) / static_cast<float>(rand_max); }

Pax::WidgetManager* widget_manager() {
  Pax::PaxAppBase* app = Pax::GetApp();
  return app ? app->mWidgetManager : nullptr;
}

// The colour of the words in a buyer's balloon: the text colour the skin
// gives the balloon, as for the texts of the other balloons, so that the
// words read on its picture; white when the skin gives none.
Pax::Color balloon_text_colour() {
  fw::Skin& skin = the_skin();
  const std::string path = "root/tooltips/buyer_baloon/text";
  return skin.value_exist_at(path, fw::names::color) ? skin.color(path) : Pax::Color(255, 255, 255);
}

// A new picture as wide as the text and as high as the font, the text drawn
// in the balloon's text colour on its baseline.
boost::shared_ptr<Pax::MemoryImage> text_picture(const std::wstring& text) {
  const boost::shared_ptr<Pax::Font> font = the_skin().font("root/buyers/font");
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(font->StringWidth(text), font->GetHeight());
  image->Clear();
  Pax::Graphics g(image.get());
  // DrawString is given the font's ascent as its y, so the letters stand on a baseline that far
  // below the top edge of the picture.
  font->DrawString(&g, 0, font->GetAscent(), text, balloon_text_colour(), Pax::Rect());
  return image;
}

// A new picture of the comb at its size.
boost::shared_ptr<Pax::MemoryImage> comb_picture(const Comb& comb) {
  boost::shared_ptr<Pax::MemoryImage> image(new Pax::MemoryImage);
  image->Create(comb.width(), comb.height());
  image->Clear();
  // An empty comb is not drawn; the caller still gets a picture object, with the comb's own size.
  if (comb.width() > 0 && comb.height() > 0) {
    Pax::Graphics g(image.get());
    comb.draw(0, 0, &g);
  }
  return image;
}

boost::shared_ptr<fw::Control> image_content(const boost::shared_ptr<Pax::Image>& image) {
  boost::shared_ptr<fw::StaticImage> content(new fw::StaticImage("", fw::lang_property_manager_id));
  content->set_image(image);
  content->set_dimensions(math::Dimensions2<int>(image->GetWidth(), image->GetHeight()));
  return content;
}

// An invisible control over a speech balloon's content, added to the widget
// manager on its own, that turns a click into the action.
class BaloonInputHandler : public fw::Control {
 public:
  BaloonInputHandler(const fw::Control& content, Pax::WidgetManager* manager, const boost::function<void()>& action)
      : manager_(manager), action_(action) {
    // Position and size are taken once and do not follow the content later, so the balloon must be
    // in its final place before the handler is made, as show_balloon does.
    set_position(content.absolute_position());
    set_dimensions(content.dimensions());
    if (manager_) manager_->AddWidget(widget());
  }
  // The control's own destructor takes it out of the widget manager.
  ~BaloonInputHandler() override = default;

  fw::EventWanted test_event(const fw::events::Event& e) override {
    return dynamic_cast<const fw::SelectPressEvent*>(&e) != nullptr;
  }
  fw::EventHandled process_event(const fw::events::Event& e) override {
    const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e);
    // A press that already has a receiver is left alone. One inside the area is reported as
    // handled even when the action is empty, so controls asked later can see that it was taken.
    if (!press || e.receiver() || !hit_test(press->position())) return fw::EventHandled();
    // The action may close the balloon and with it this handler.
    const boost::function<void()> action = action_;
    if (action) action();
    return fw::EventHandled(true);
  }

 private:
  Pax::WidgetManager* manager_;
  boost::function<void()> action_;
};

// Each kind is appended to "root/bonuses/" to find its animation in pay, so saved data may carry
// no other bonus name than these.
const char* const bonus_reward_kinds[] = {"cut", "whirl", "heal_all", "heal_all_ill"};

}  // namespace

// An empty name passes because a place without a buyer is saved that way. Otherwise digits must
// follow the prefix: "root/buyers/buyer_12" passes, while "root/buyers/buyer_" and
// "root/buyers/buyer_1a" do not.
bool is_buyer_picture_name(const std::string& name) {
  if (name.empty()) return true;
  const std::string prefix = picture_prefix;
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return false;
  return true;
}

bool is_buyer_reward_kind(const std::string& kind) {
  if (kind.empty() || kind == "points") return true;
  for (const char* bonus : bonus_reward_kinds)
    if (kind == bonus) return true;
  return false;
}

// Pictures must be numbered from 0 without gaps: with numbers 0, 1, 2 and 4 the result is 3, and
// picture 4 is never picked. Without a skin the result is 0.
int count_buyer_pictures() {
  fw::Skin* skin = fw::skin();
  int n = 0;
  // The count ends at the first number without a picture: that probe
  // missing is how the count is known, not a picture the data lacks (the
  // pictures themselves are looked up again when a buyer shows one).
  const QuietLookups probes(LookupKind::image);
  while (skin && skin->find_image(picture_prefix + std::to_string(n))) ++n;
  return n;
}

namespace {

int known_picture_count() {
  // Counted on first use and then kept, a result of 0 included, until a new counter sets it back
  // to -1.
  if (picture_count() < 0) picture_count() = count_buyer_pictures();
  return picture_count();
}

}  // namespace

// Tries random numbers until one names a picture not in use. After 20 misses it settles for
// picture 0 even if another buyer shows it, so a skin with few pictures can repeat one but the
// loop still ends. An empty result means the skin has no buyer pictures.
std::string pick_buyer_picture() {
  const int n = known_picture_count();
  if (n <= 0) return std::string();
  for (int i = 0; i < picture_tries; ++i) {
    const std::string name = picture_prefix + std::to_string(corva::rand() % n);
    if (!pictures_in_use().count(name)) return name;
  }
  return picture_prefix + std::string("0");
}

void place_buyer_balloon(fw::Tooltip& balloon, const fw::Control& buyer) {
  const math::Point2<int> at = buyer.absolute_position();
  const math::Dimensions2<int> balloon_size = balloon.dimensions();
  const int border_right = static_cast<int>(balloon.border_right());
  // Horizontally the balloon sits to the left of the buyer and overlaps by half its right border.
  // With the buyer at x 300, a border of 20 and a balloon 120 wide, it starts at 190 and ends at
  // 310.
  balloon.set_position(math::Point2<int>(at.x + border_right / 2 - balloon_size.width,
                                         at.y + buyer.dimensions().width / 2 - balloon_size.height));
}

// ---------------------------------------------------------------------------
// BouquetsControl

BouquetsControl::BouquetsControl(const std::string& skin_path, Level* level, GetGoldEffectController* gold)
    : fw::Control(skin_path, fw::lang_property_manager_id),
      level_(level),
      gold_(gold),
      generator_(level->game()->holder()) {
  // These values belong to the whole process, so a new counter starts them afresh: no picture
  // taken, the skin to be counted again, and the missing picture message allowed once more.
  pictures_in_use().clear();
  picture_count() = -1;
  no_pictures_logged() = false;
  if (CellGenerator* cells = level_->cell_generator()) cells->cell_types(cell_types_);
  roll_ = the_skin().image(skin_path + "/roll");
  for (int i = 1; i <= buyer_count; ++i)
    buyers_.push_back(boost::shared_ptr<Buyer>(
        new Buyer(this, skin_path + "/buyer_" + std::to_string(i), level_, &generator_, &cell_types_, gold_)));
  holder_.reset(new fw::PropertyControlHolder(this, skin_path, fw::lang_property_manager_id));
}

BouquetsControl::~BouquetsControl() {
  // The buyers leave before the generator and the types they point at.
  buyers_.clear();
}

void BouquetsControl::update(float dt) {
  // Once fading starts, buyers are no longer stepped. The opacity drops by dt each time, so a fade
  // from 1 takes as long as the steps need to add up to 1, and done_ is set at the end.
  if (fading_) {
    mark_dirty();
    alpha_ -= dt;
    if (alpha_ <= 0.0f) {
      alpha_ = 0.0f;
      done_ = true;
    }
    return;
  }
  CombsManager& combs = level_->combs_manager();
  bool present = false;
  bool nobody_to_send = false;
  for (const boost::shared_ptr<Buyer>& buyer : buyers_) {
    buyer->update(dt);
    if (buyer->is_present()) {
      // outstanding_ counts buyers whose comb has not been delivered yet, including those still to
      // choose one. With 3 combs remaining and 2 outstanding one more buyer may come; with 3
      // outstanding none does, so no buyer arrives without a comb to order.
      present = true;
    } else if (buyer->wait_timer() <= 0.0f && combs.needs_more() && combs.remaining() > outstanding_) {
      const std::string name = pick_buyer_picture();
      if (name.empty()) {
        // A skin without buyer pictures brings no buyer; the counter goes
        // so that the level can still complete.
        if (!no_pictures_logged()) {
          buyers_log.line() << "The skin has no picture " << picture_prefix << "0; no buyer comes" << std::endl;
          no_pictures_logged() = true;
        }
        nobody_to_send = true;
        continue;
      }
      ++outstanding_;
      buyer->arrive(name);
    }
  }
  const bool nothing_to_order = !combs.needs_more() || nobody_to_send;
  // The fade waits until no buyer stands at the counter, the gold effect is idle and the manager
  // holds no comb. A buyer who arrived in this very step is not in present yet, but needs_more is
  // still true then and holds the fade back.
  if (!present && nothing_to_order && (!gold_ || gold_->is_idle()) && combs.empty()) fading_ = true;
}

// Ends the counter at once, whatever is still on order. Destroying the buyers closes their
// balloons, and the following updates run the fade.
void BouquetsControl::dismiss() {
  buyers_.clear();
  fading_ = true;
}

bool BouquetsControl::has_buyer() const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (buyer->is_present()) return true;
  return false;
}

bool BouquetsControl::all_buyers_present() const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (!buyer->is_present()) return false;
  return true;
}

BouquetsControl::Buyer* BouquetsControl::buyer(int place) const {
  if (place < 0 || static_cast<std::size_t>(place) >= buyers_.size()) return nullptr;
  return buyers_[static_cast<std::size_t>(place)].get();
}

// Gives the centre of the buyer who ordered this comb, or (0, 0) when there is none. Combs are
// matched by pointer, not by content. The check for null matters, because buyers without a comb
// hold a null pointer and would otherwise match.
math::Point2<int> BouquetsControl::buyer_position(const boost::shared_ptr<Comb>& comb) const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (comb && buyer->comb() == comb) {
      const math::Point2<int> at = buyer->absolute_position();
      const math::Dimensions2<int> size = buyer->dimensions();
      return math::Point2<int>(at.x + size.width / 2, at.y + size.height / 2);
    }
  return math::Point2<int>(0, 0);
}

void BouquetsControl::deliver_comb(const boost::shared_ptr<Comb>& comb) {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (comb && buyer->comb() == comb) {
      // The reward clears the buyer's comb, so the same comb cannot be delivered twice. The order
      // is then no longer outstanding, although the buyer stays until the reward is collected.
      buyer->reward();
      --outstanding_;
      return;
    }
}

namespace {

void look_at(const BouquetsControl::Buyer& buyer, BouquetsControl::BuyerLook& out) {
  out.balloon = buyer.balloon();
  out.picture = buyer.picture();
  out.position = buyer.absolute_position();
}

}  // namespace

bool BouquetsControl::find_buyer_with_comb(BuyerLook& out) const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (buyer->comb()) {
      look_at(*buyer, out);
      return true;
    }
  return false;
}

bool BouquetsControl::find_buyer_of_comb(const boost::shared_ptr<Comb>& comb, BuyerLook& out) const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (comb && buyer->comb() == comb) {
      look_at(*buyer, out);
      return true;
    }
  return false;
}

bool BouquetsControl::find_buyer_with_reward(BuyerLook& out) const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (!buyer->reward_kind().empty()) {
      look_at(*buyer, out);
      return true;
    }
  return false;
}

// Does what a click on the buyer would do. The look is taken after the step and so shows its
// outcome. A hit on a place without a buyer also returns true, but next_step does nothing there.
bool BouquetsControl::click_buyer_at(const math::Point2<int>& point, BuyerLook& out) {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_)
    if (buyer->hit_test(point)) {
      // The buyer stays alive through its own step.
      const boost::shared_ptr<Buyer> keep = buyer;
      keep->next_step();
      look_at(*keep, out);
      return true;
    }
  return false;
}

// Writes one record per place, empty places included, because restore_buyers pairs records with
// places by order alone.
void BouquetsControl::save_buyers(std::list<BuyerData>& out) const {
  for (const boost::shared_ptr<Buyer>& buyer : buyers_) {
    out.push_back(BuyerData());
    buyer->save_to(out.back());
  }
}

void BouquetsControl::restore_buyers(const std::list<BuyerData>& records) {
  outstanding_ = 0;
  std::list<BuyerData>::const_iterator record = records.begin();
  for (const boost::shared_ptr<Buyer>& buyer : buyers_) {
    if (record == records.end()) {
      // No record: the place stays without a buyer, its timers kept.
      BuyerData empty;
      empty.order_timer = buyer->order_timer();
      empty.wait_timer = buyer->wait_timer();
      buyer->restore(empty);
      continue;
    }
    buyer->restore(*record);
    // Rebuilds the count that update compares with the remaining combs. A buyer yet to choose
    // counts, and so does a record with a comb; a buyer waiting with a reward does not, since that
    // comb was already delivered.
    if ((buyer->is_present() && !buyer->comb() && buyer->reward_kind().empty()) || record->comb) ++outstanding_;
    ++record;
  }
}

void BouquetsControl::on_draw(Pax::Graphics* g) {
  if (!roll_) return;
  if (alpha_ == 1.0f) {
    g->DrawImage(roll_.get(), 0, 0);
    return;
  }
  // While fading the roll goes straight to the target image, tinted.
  Pax::Image* dest = g->GetDestImage();
  if (!dest) return;
  const math::Point2<int> at = position();
  dest->SetGraphics(g);
  // The position is added by hand because this draws on the whole target image, while the normal
  // path draws at the control's own origin. The alpha is rounded: 0.5 gives 127.5 + 0.5 = 128.
  dest->Blt(roll_.get(), at.x, at.y, Pax::Rect(0, 0, roll_->GetWidth(), roll_->GetHeight()),
            Pax::Color(255, 255, 255, static_cast<int>(alpha_ * 255.0f + 0.5f)), 0);
}

// ---------------------------------------------------------------------------
// Buyer

BouquetsControl::Buyer::Buyer(BouquetsControl* counter, const std::string& skin_path, Level* level,
                              const CombGenerator* generator, const std::vector<CellType>* cell_types,
                              GetGoldEffectController* gold)
    : fw::Control(counter, skin_path, fw::lang_property_manager_id),
      counter_(counter),
      level_(level),
      generator_(generator),
      cell_types_(cell_types),
      gold_(gold),
      order_timer_(1.0f + 5.0f * fraction()),
      wait_timer_(1.0f + fraction()) {
  fw::Skin& skin = the_skin();
  gold_image_ = skin.image("root/buyers/gold");
  gold_target_ = skin.position("root/bouquets/gold_target");
  gold_start_ = skin.offset("root/bouquets/gold_start");
  holder_.reset(new fw::PropertyControlHolder(this, skin_path, fw::lang_property_manager_id));
}

// The balloon and its click handler sit in the widget manager on their own, so they have to be
// taken out here. The handler's action also holds a plain pointer to this buyer.
BouquetsControl::Buyer::~Buyer() { close_balloon(); }

void BouquetsControl::Buyer::update(float dt) {
  // Releases the handler that close_balloon set aside; by now the click that closed the balloon
  // has returned.
  closed_handler_.reset();
  if (reward_animation_) {
    reward_animation_->calculate(dt);
    reward_animation_->mark_dirty();
  }
  if (!is_present()) {
    // Only one timer runs at a time: the wait for the next buyer while the place is empty, the
    // order timer while a buyer without a comb stands there.
    if (wait_timer_ > 0.0f) wait_timer_ -= dt;
  } else if (!comb_ && order_timer_ > 0.0f) {
    order_timer_ -= dt;
    if (order_timer_ <= 0.0f) {
      // The prompt waits until the pointer leaves the buyer.
      if (hovered_)
        order_timer_ = 0.01f;
      else
        show_order_prompt();
    }
  }
  if (!reward_kind_.empty()) {
    reward_timer_ -= dt;
    // A reward nobody clicks is collected when its time runs out, so a place cannot stay blocked.
    if (reward_timer_ <= 0.0f) collect();
  }
}

void BouquetsControl::Buyer::arrive(const std::string& picture_name) {
  play_game_sound("/bouquets/wait");
  pictures_in_use().insert(picture_name);
  picture_name_ = picture_name;
  picture_ = the_skin().image(picture_name);
  mark_dirty();
}

// An empty result tells choose_comb to make a random comb. It comes back when the level's record
// lists no kinds or when the listed ones are used up. The counts do not weigh the choice: a kind
// with 3 left is drawn like a kind with 1 left.
std::string BouquetsControl::Buyer::pick_comb_kind() const {
  const CombSet& kinds = level_->comb_set();
  if (level_->record().comb_set.empty() || kinds.empty()) return std::string();
  CombSet::const_iterator it = kinds.begin();
  std::advance(it, corva::rand() % static_cast<int>(kinds.size()));
  return it->first;
}

// Makes up to 20 candidates and takes the first that is neither among the manager's combs nor
// already lying on the board, where the order would be fulfilled at once. If all fail, the buyer
// stays without a comb and the next click tries again; the timer at 0 keeps update from prompting
// anew.
void BouquetsControl::Buyer::choose_comb() {
  order_timer_ = 0.0f;
  CombsManager& combs = level_->combs_manager();
  const BoardManager* board = level_->board_manager().get();
  std::list<std::list<CellIndex>> placements;
  for (int i = 0; i < comb_tries; ++i) {
    const std::string kind = pick_comb_kind();
    const boost::shared_ptr<Comb> comb =
        kind.empty() ? generator_->random_comb(*cell_types_) : generator_->make_comb(kind, *cell_types_);
    if (!comb || combs.contains(*comb)) continue;
    if (board) {
      comb->find_on_board(board->views(), placements);
      if (!placements.empty()) continue;
    }
    // The kind is used up only after the comb has been accepted, so rejected candidates cost
    // nothing. A count of 1 drops to 0 and the entry is erased, which keeps pick_comb_kind from
    // drawing it again.
    if (!kind.empty()) {
      CombSet& left = level_->comb_set();
      CombSet::iterator entry = left.find(kind);
      if (entry != left.end() && --entry->second < 1) left.erase(entry);
    }
    comb_ = comb;
    comb_->update_image();
    // The manager is handed the same shared comb that the buyer keeps, since deliver_comb later
    // finds the buyer by comparing pointers.
    combs.add(comb_);
    show_comb();
    return;
  }
}

void BouquetsControl::Buyer::next_step() {
  if (!is_present()) return;
  // The reward is tested first: a rewarded buyer has no comb any more and would otherwise order
  // again. A buyer waiting for an ordered comb ignores the step.
  if (!reward_kind_.empty())
    collect();
  else if (!comb_)
    choose_comb();
}

// The balloon is placed before the handler is made, because the handler copies the content's
// position on the screen. Callers close the old balloon first, which also removes the old handler.
void BouquetsControl::Buyer::show_balloon(const boost::shared_ptr<fw::Control>& content, bool clickable) {
  balloon_.reset(new fw::Tooltip("root/tooltips/buyer_baloon", content, fw::common_property_manager_id));
  place_buyer_balloon(*balloon_, *this);
  Pax::WidgetManager* manager = widget_manager();
  if (manager) manager->AddWidget(balloon_->widget());
  if (clickable)
    balloon_handler_.reset(new BaloonInputHandler(*content, manager, [this] { next_step(); }));
}

void BouquetsControl::Buyer::show_order_prompt() {
  play_game_sound("/bouquets/order");
  // Closing also drops balloon_image_, so it has to come before the new picture is stored.
  // show_comb and pay keep the same order.
  close_balloon();
  balloon_image_ = text_picture(the_skin().text("root/tooltips/@bouquet_order"));
  show_balloon(image_content(balloon_image_), true);
}

void BouquetsControl::Buyer::show_comb() {
  play_game_sound("/bouquets/comb");
  close_balloon();
  balloon_image_ = comb_picture(*comb_);
  // Not clickable: with a comb ordered there is nothing for next_step to do until the comb is
  // delivered.
  show_balloon(image_content(balloon_image_), false);
}

void BouquetsControl::Buyer::reward() {
  reward_kind_ = "points";
  // The price has to be read before the comb is released on the next line.
  reward_value_ = comb_ ? comb_->price() : 0;
  comb_.reset();
  pay();
}

// Shows the reward named by reward_kind_ and reward_value_, which must be set beforehand. restore
// calls it too, so a loaded reward gets its full waiting time again.
void BouquetsControl::Buyer::pay() {
  reward_timer_ = reward_wait_;
  play_game_sound("/bouquets/gold");
  close_balloon();
  boost::shared_ptr<fw::Control> content;
  if (reward_kind_ == "points") {
    balloon_image_ = text_picture(L"+" + std::to_wstring(reward_value_));
    content = image_content(balloon_image_);
  } else {
    boost::shared_ptr<fw::AnimationSpot> spot(new fw::AnimationSpot);
    fw::init_animation_spot(*spot, "root/bonuses/" + reward_kind_);
    const math::Dimensions2<int> size = spot->animation_dimensions();
    // Centres the animation in the 50 by 50 content: a size of 30 by 40 puts it at (10, 5).
    spot->set_position(math::Point2<int>((50 - size.width) / 2, (50 - size.height) / 2));
    reward_animation_.reset(new fw::StaticAnimation);
    reward_animation_->set_dimensions(math::Dimensions2<int>(50, 50));
    reward_animation_->set_spot(spot);
    reward_animation_->play();
    content = reward_animation_;
  }
  show_balloon(content, true);
}

void BouquetsControl::Buyer::collect() {
  play_game_sound("/bouquets/gather_gold");
  // The name is given back before it is cleared, so that the picture can be picked for a later
  // buyer.
  pictures_in_use().erase(picture_name_);
  picture_name_.clear();
  picture_.reset();
  if (reward_kind_ == "points") {
    level_->level_stat().add_points(reward_value_);
    level_->game()->game_stat().add_points(reward_value_);
    const BoardManager* board = level_->board_manager().get();
    // The content's position is where the floating points start, so it must be read while the
    // balloon is still open; close_balloon comes last for this reason. Without a balloon the
    // points are still added, just not shown floating.
    fw::Control* content = balloon_ ? balloon_->content() : nullptr;
    if (board && board->float_strings() && board->float_points_font() && content) {
      const math::Point2<int> at = content->absolute_position();
      const math::Dimensions2<int> size = content->dimensions();
      const math::Point2<int> start(at.x + size.width / 2, at.y + size.height / 2);
      board->float_strings()->add_string(make_float_points_image(board->float_points_font(), reward_value_), start,
                                         math::Point2<int>(start.x - 75, start.y - 20));
    }
  }
  reward_animation_.reset();
  reward_kind_.clear();
  reward_value_ = 0;
  // Readies the place for its next buyer, who comes after 5 to 10 at the earliest and asks 1 to 6
  // after arriving.
  order_timer_ = 1.0f + 5.0f * fraction();
  wait_timer_ = 5.0f + 5.0f * fraction();
  close_balloon();
  mark_dirty();
}

void BouquetsControl::Buyer::close_balloon() {
  if (balloon_) balloon_->remove_from_parent();
  balloon_.reset();
  balloon_image_.reset();
  if (balloon_handler_) {
    // The handler may be the one running this very close: it leaves the
    // widget manager now and goes at the next step.
    balloon_handler_->remove_from_parent();
    closed_handler_ = balloon_handler_;
    balloon_handler_.reset();
  }
}

void BouquetsControl::Buyer::save_to(BuyerData& record) const {
  record.picture = picture_name_;
  record.comb = comb_;
  record.reward_kind = reward_kind_;
  record.reward_value = reward_value_;
  record.order_timer = order_timer_;
  record.wait_timer = wait_timer_;
}

// Replaces the whole state of the place and then reopens the balloon that fits it: the comb, else
// the reward, else the order prompt if its timer had already run out. A timer still above 0 is
// left for update to finish.
void BouquetsControl::Buyer::restore(const BuyerData& record) {
  picture_.reset();
  close_balloon();
  reward_animation_.reset();
  comb_ = record.comb;
  reward_kind_ = record.reward_kind;
  reward_value_ = record.reward_value;
  picture_name_ = record.picture;
  wait_timer_ = record.wait_timer;
  order_timer_ = record.order_timer;
  if (!picture_name_.empty()) {
    picture_ = the_skin().find_image(picture_name_);
    if (picture_) {
      pictures_in_use().insert(picture_name_);
    } else {
      // A saved picture this skin lacks: the place stays without a buyer.
      buyers_log.line() << "No buyer picture " << picture_name_ << "; the saved buyer is left out" << std::endl;
      picture_name_.clear();
    }
  }
  if (is_present()) {
    if (comb_)
      show_comb();
    else if (!reward_kind_.empty())
      pay();
    else if (order_timer_ <= 0.0f)
      show_order_prompt();
  }
  mark_dirty();
}

boost::shared_ptr<fw::Tooltip> BouquetsControl::Buyer::tooltip() {
  // No tip for an empty place, nor while a reward waits. Otherwise it shows the ordered comb, or
  // the buyer's own picture with the hint about ordering.
  if (!is_present() || !reward_kind_.empty()) return boost::shared_ptr<fw::Tooltip>();
  fw::Skin& skin = the_skin();
  boost::shared_ptr<fw::TextSpot> text(new fw::TextSpot);
  text->set_dimensions(math::Dimensions2<int>(200, 0));
  text->set_font(skin.font("root/tooltips/tooltip/font"));
  boost::shared_ptr<fw::Control> content;
  if (comb_) {
    text->set_text(skin.text("root/tooltips/@bouquet_comb_hint"));
    content.reset(new ImageWithTextControl(boost::shared_ptr<Pax::Image>(comb_picture(*comb_)), 0.75f, text, 5));
  } else {
    text->set_text(skin.text("root/tooltips/@bouquet_order_hint"));
    content.reset(new ImageWithTextControl(picture_, 0.85f, text, 5));
  }
  boost::shared_ptr<fw::Tooltip> tip(new fw::Tooltip("root/tooltips/tooltip", fw::common_property_manager_id));
  tip->set_content(content);
  return tip;
}

fw::EventWanted BouquetsControl::Buyer::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
}

fw::EventHandled BouquetsControl::Buyer::process_event(const fw::events::Event& e) {
  if (e.receiver()) return fw::EventHandled();
  if (const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e)) {
    // Moves are recorded but not claimed, so other controls can still react to them. The flag is
    // what holds back the order prompt in update.
    hovered_ = hit_test(move->position());
    return fw::EventHandled();
  }
  const fw::SelectPressEvent* press = dynamic_cast<const fw::SelectPressEvent*>(&e);
  if (!press || !is_present() || !hit_test(press->position())) return fw::EventHandled();
  next_step();
  return fw::EventHandled(true);
}

void BouquetsControl::Buyer::on_draw(Pax::Graphics* g) {
  if (picture_) g->DrawImage(picture_.get(), 0, 0);
}

// ---------------------------------------------------------------------------
// Saved buyers

void write_buyer_states(io::OStream& stream, const std::list<BouquetsControl::BuyerData>& buyers) {
  io::write_count(stream, buyers.size());
  for (const BouquetsControl::BuyerData& buyer : buyers) {
    if (stream.failed()) return;
    stream.write_4(static_cast<uint32_t>(0));
    io::write_shared(stream, buyer.comb);
    io::write_string(stream, buyer.reward_kind);
    stream.write_4(buyer.reward_value);
    io::write_string(stream, buyer.picture);
    stream.write_4(buyer.wait_timer);
    stream.write_4(buyer.order_timer);
  }
}

// All or nothing: a failed read or a refused name leaves the list empty, not partly filled. The
// stream is tested after each record, so a count larger than the data ends the loop at the first
// record that cannot be read.
void read_buyer_states(io::IStream& stream, std::list<BouquetsControl::BuyerData>& buyers) {
  buyers.clear();
  uint32_t count = 0;
  if (!io::read_count(stream, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    BouquetsControl::BuyerData buyer;
    uint32_t version = 0;
    stream.read_4(version);
    io::read_shared(stream, buyer.comb);
    io::read_string(stream, buyer.reward_kind);
    stream.read_4(buyer.reward_value);
    io::read_string(stream, buyer.picture);
    stream.read_4(buyer.wait_timer);
    stream.read_4(buyer.order_timer);
    if (!stream.good()) {
      buyers.clear();
      return;
    }
    // The names become skin paths: only those a buyer can carry pass.
    if (!is_buyer_picture_name(buyer.picture) || !is_buyer_reward_kind(buyer.reward_kind)) {
      io::io_error_channel().line() << "Buyer record refused: a picture or reward name no buyer carries."
                                    << std::endl;
      buyers.clear();
      // The bytes themselves were readable, so the stream is marked as failed here to let the
      // caller notice the refusal.
      stream.setstate(io::Stream::fail);
      return;
    }
    buyers.push_back(buyer);
  }
}

}  // namespace lumbrel
}  // namespace corva
