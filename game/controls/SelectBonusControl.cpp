/*
 * Builds a panel of bonus buttons from the entries of a BonusCounts and turns a press on one into
 * a use of that bonus. A non-instant bonus goes to the board control with a completion callback;
 * an instant one is used at once if the cells are idle, and its callback is queued on the level's
 * controllers. The callback takes one from the counts and rebuilds the buttons, or changes the
 * counts alone if the panel is gone. After close(), repeated calls of update() slide the panel
 * right until is_closed() is true.
 */
#include "game/controls/SelectBonusControl.h"

#include <boost/shared_ptr.hpp>

#include <stdexcept>
#include <string>
#include <vector>

#include "corva/fw/gui/Events.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/Font.h"
#include "framework/graphics/Graphics.h"
#include "framework/graphics/Image.h"
#include "game/board/BoardManager.h"
#include "game/controls/ActionController.h"
#include "game/controls/BoardControl.h"
#include "game/controls/ImageWithTextControl.h"
#include "game/levels/Bonus.h"
#include "game/levels/BonusCounts.h"
#include "game/levels/Level.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const select_images_path = "root/bonuses/select/";

void set_cursor_kind(int kind) {
  if (Pax::PaxAppBase* app = Pax::GetApp()) app->SetCursorKind(kind);
}

// The 800 gives the closing slide an edge to reach when there is no application object.
int application_width() {
  Pax::PaxAppBase* app = Pax::GetApp();
  return app ? app->GetAppWidth() : 800;
}

namespace select_bonus_control_cpp {
fw::Skin& the_skin() { return fw::required_skin("The bonus panel"); }
}  // namespace select_bonus_control_cpp

// One of the bonus is taken once a use of it has completed; a count already
// at 0 stays there.
void take_used(BonusCounts& counts, const Bonus& bonus) {
  // Looking the name up with find() adds no entry, so a bonus the counts do not know leaves them
  // unchanged.
  const BonusCounts::Counts::const_iterator it = counts.counts().find(bonus.name());
  if (it == counts.counts().end() || it->second.count <= 0) return;
  counts.take(bonus, 1);
}

}  // namespace

// One bonus button of the panel.
class BonusControl_ : public fw::Control {
 public:
  BonusControl_(fw::Control* parent, const std::string& skin_path, BonusCount* entry,
                BoardControl* board_control, const boost::function<void()>& on_used);
  ~BonusControl_() override;

  boost::shared_ptr<fw::Tooltip> tooltip() override;
  fw::EventWanted test_event(const fw::events::Event& e) override;
  fw::EventHandled process_event(const fw::events::Event& e) override;
  void on_draw(Pax::Graphics* g) override;

  void start_closing();
  // The prototype must not be null; Impl::rebuild skips entries without one before it makes a
  // button.
  const Bonus& bonus() const { return *entry_->prototype; }
  math::Point2<int> target_centre() const {
    return math::Point2<int>(target_x_ + target_width_ / 2, target_y_ + target_height_ / 2);
  }

 private:
  void refresh_count();
  // The left and top edges belong to the target, the right and bottom ones do not: with target_x_
  // 100 and width 50, x = 149 is inside and x = 150 is outside.
  bool inside(const math::Point2<int>& p) const {
    return target_x_ <= p.x && p.x < target_x_ + target_width_ && target_y_ <= p.y &&
           p.y < target_y_ + target_height_;
  }

  // The target is kept in window coordinates, like the cursor positions tested against it, and not
  // relative to the button. Drawing therefore has to subtract the button's absolute position.
  int target_x_ = 0;
  int target_y_ = 0;
  int target_width_ = 0;
  int target_height_ = 0;
  // The target's place relative to the button, set by start_closing and used only while closing_
  // is true.
  int target_offset_x_ = 0;
  int target_offset_y_ = 0;
  // Points into the counts and is not owned. The count and progress are read through it on each
  // draw and event, so the entry must stay at its address as long as the button lives.
  BonusCount* entry_;
  BoardControl* board_control_;
  bool closing_ = false;
  boost::function<void()> on_used_;
  boost::shared_ptr<Pax::Image> image_;
  boost::shared_ptr<Pax::Image> disabled_image_;
  boost::shared_ptr<Pax::Font> font_;
  std::string count_text_;
  // The count that count_text_ was built from; on_draw compares it with the live count to find a
  // stale text.
  int shown_count_ = 0;
  bool hovered_ = false;
  std::unique_ptr<fw::PropertyControlHolder> holder_;
  std::unique_ptr<fw::RectanglePropertyHolder> target_holder_;
};

BonusControl_::BonusControl_(fw::Control* parent, const std::string& skin_path, BonusCount* entry,
                             BoardControl* board_control, const boost::function<void()>& on_used)
    : fw::Control(parent, "", fw::names::lang_property_manager_id),
      entry_(entry),
      board_control_(board_control),
      on_used_(on_used) {
  holder_.reset(
      new fw::PropertyControlHolder(this, skin_path, fw::names::lang_property_manager_id));
  target_holder_.reset(
      new fw::RectanglePropertyHolder(skin_path + "/target", fw::names::lang_property_manager_id));
  // The callbacks write the target fields when the properties change; the values returned by these
  // two calls are stored below.
  const math::Point2<int> p = target_holder_->get_position(
      fw::names::position, math::Point2<int>(0, 0),
      properties::make_property_value_updater<math::Point2<int>>(
          [this](const math::Point2<int>& v) {
            target_x_ = v.x;
            target_y_ = v.y;
          }));
  const math::Dimensions2<int> d = target_holder_->get_dimensions(
      fw::names::dimensions, math::Dimensions2<int>(50, 50),
      properties::make_property_value_updater<math::Dimensions2<int>>(
          [this](const math::Dimensions2<int>& v) {
            target_width_ = v.width;
            target_height_ = v.height;
          }));
  target_x_ = p.x;
  target_y_ = p.y;
  target_width_ = d.width;
  target_height_ = d.height;

  fw::Skin& skin = select_bonus_control_cpp::the_skin();
  const std::string image_path = select_images_path + entry_->prototype->name();
  // Both pictures are loaded now because the count can cross 0 while the button lives, and on_draw
  // picks between them each time.
  image_ = skin.image(image_path);
  disabled_image_ = skin.image(image_path + "/disabled");
  font_ = skin.font(std::string(select_images_path) + "font");
  // Must come after image_ is loaded, since the button takes its size from that picture.
  refresh_count();
}

BonusControl_::~BonusControl_() {
  // The callbacks of this holder write to the target fields through this, so it is released while
  // the button is still whole.
  target_holder_.reset();
  holder_.reset();
}

void BonusControl_::refresh_count() {
  count_text_ = std::to_string(entry_->count);
  shown_count_ = entry_->count;
  set_dimensions(math::Dimensions2<int>(image_->GetWidth(), image_->GetHeight()));
}

// Fixes the target's offset from the button before the slide begins. The target is in window
// coordinates and would otherwise stay behind: with the target at x = 640 and the button at 600
// the offset is 40, and once the button reaches 700, on_draw puts the target at 740.
void BonusControl_::start_closing() {
  closing_ = true;
  const math::Point2<int> at = absolute_position();
  target_offset_x_ = target_x_ - at.x;
  target_offset_y_ = target_y_ - at.y;
}

boost::shared_ptr<fw::Tooltip> BonusControl_::tooltip() {
  // Hovering is judged by the target rectangle, not by the button's own bounds; off the target the
  // base class decides.
  if (!hovered_) return fw::Control::tooltip();
  fw::Skin& skin = select_bonus_control_cpp::the_skin();
  boost::shared_ptr<fw::TextSpot> text(new fw::TextSpot);
  text->set_dimensions(math::Dimensions2<int>(200, 0));
  text->set_font(skin.font("root/tooltips/tooltip/font"));
  text->set_text(skin.text("root/tooltips/@bonus_desc_" + entry_->prototype->name()));
  boost::shared_ptr<fw::Control> content(new ImageWithTextControl(image_, 1.0f, text, 5));
  boost::shared_ptr<fw::Tooltip> tip(
      new fw::Tooltip("root/tooltips/tooltip", fw::names::common_property_manager_id));
  tip->set_content(content);
  return tip;
}

// Cursor events are wanted wherever they happen, because process_event needs the moves outside the
// target to notice that the cursor has left it.
fw::EventWanted BonusControl_::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::events::CursorEvent*>(&e) != nullptr;
}

fw::EventHandled BonusControl_::process_event(const fw::events::Event& e) {
  // An event that already has a receiver is left to it, and once closing starts neither hover nor
  // press changes anything.
  if (e.receiver() || closing_) return fw::EventHandled();
  const fw::CursorEvent* cursor = dynamic_cast<const fw::CursorEvent*>(&e);
  if (!cursor) return fw::EventHandled();
  const bool in = inside(cursor->position());
  // A move acts only when it crosses the target's edge. It returns the default result, while
  // EventHandled(true) is kept for a press on an owned bonus.
  if (dynamic_cast<const fw::PositionEvent*>(&e)) {
    if (in && !hovered_) {
      hovered_ = true;
      if (entry_->count > 0) set_cursor_kind(1);
    } else if (!in && hovered_) {
      hovered_ = false;
      if (entry_->count > 0) set_cursor_kind(0);
    }
    return fw::EventHandled();
  }
  // Only a bonus the player owns is used; one that shows the disabled picture
  // is not.
  if (!dynamic_cast<const fw::SelectPressEvent*>(&e) || !in || entry_->count <= 0)
    return fw::EventHandled();
  const boost::shared_ptr<Bonus>& bonus = entry_->prototype;
  // Arming does not lower the count: on_used_ travels with the bonus, and one is taken when that
  // callback runs.
  if (!bonus->is_instant()) {
    board_control_->set_bonus(bonus, on_used_);
  } else if (BoardManager* manager = board_control_->board_manager()) {
    // While the cells are not idle the press has no effect, yet it is still returned as handled.
    if (cells_idle(*manager)) {
      bonus->use(*manager, std::vector<CellIndex>());
      // The callback is queued and not called here: it leads to a rebuild, which would release
      // this button in the middle of its own method.
      if (Level* level = manager->level())
        level->controllers().push_back(
            boost::shared_ptr<Controller>(new ActionController(on_used_)));
    }
  }
  return fw::EventHandled(true);
}

void BonusControl_::on_draw(Pax::Graphics* g) {
  const int w = image_->GetWidth(), h = image_->GetHeight();
  // The lines climb as progress grows: a picture 40 high at progress 0.25 gives k = 10 and lines
  // at y = 30 and 31.
  const int k = int(float(h) * entry_->progress + 0.5f);
  g->DrawImage(entry_->count > 0 ? image_.get() : disabled_image_.get(), 0, 0);
  const Pax::Color previous = g->GetColor();
  g->SetColor(Pax::Color(255, 0, 0, 255));
  g->DrawLine(0, h - k, w, h - k);
  g->DrawLine(0, h - k + 1, w, h - k + 1);
  // Puts the colour back so that later drawing does not inherit the red.
  g->SetColor(previous);
  const math::Point2<int> at = absolute_position();
  // The target has to follow the sliding button before the number's position is worked out from
  // it.
  if (closing_) {
    target_x_ = at.x + target_offset_x_;
    target_y_ = at.y + target_offset_y_;
  }
  // Nothing tells the button that its entry changed, so the text is checked at each draw.
  if (entry_->count != shown_count_) refresh_count();
  const std::wstring text(count_text_.begin(), count_text_.end());
  // Centres the number in the target, then converts from window to button coordinates. A text 10
  // wide in a target 50 wide at x = 620, on a button at 600, starts at 20 + 20 = 40.
  const int x = (target_width_ - font_->StringWidth(text)) / 2 + (target_x_ - at.x);
  const int y = (target_height_ - font_->GetHeight()) / 2 + font_->GetAscent() + (target_y_ - at.y);
  font_->DrawString(g, x, y, text, Pax::Color(0, 0, 0, 255), Pax::Rect());
}

class SelectBonusControl::Impl {
 public:
  Impl(SelectBonusControl* owner, const std::string& skin_path, BonusCounts* counts,
       BoardControl* board_control)
      : back(select_bonus_control_cpp::the_skin().image(skin_path + "/back")),
        counts(counts),
        board_control(board_control),
        owner(owner),
        skin_path(skin_path),
        holder(owner, skin_path, fw::names::lang_property_manager_id) {}

  void rebuild();
  void on_bonus_used(boost::shared_ptr<Bonus> bonus);
  // The completion of a use of the bonus. It names the bonus, not its
  // button: the counts may gain an entry while a bonus is armed, and a
  // rebuild then gives the buttons other places. The board control or the
  // level's controller list may call it after the panel is gone (a failed
  // level drops the panel at once): the bonus is still taken from the counts.
  boost::function<void()> used_function(const boost::shared_ptr<Bonus>& bonus) {
    // impl dies with the panel, so the closure tests the panel reference before touching it. The
    // counts pointer is captured separately because it could not be read through impl by then; the
    // counts themselves must outlive each callback still held.
    Impl* impl = this;
    VitalityInformer::Reference panel(owner);
    BonusCounts* game_counts = counts;
    return [impl, panel, game_counts, bonus]() {
      if (panel.alive())
        impl->on_bonus_used(bonus);
      else if (game_counts)
        take_used(*game_counts, *bonus);
    };
  }
  void start_closing() {
    for (const boost::shared_ptr<BonusControl_>& button : buttons) button->start_closing();
  }

  boost::shared_ptr<Pax::Image> back;
  bool hovered = false;
  // Set by close() and cleared by update() at the right edge, where closed takes over.
  bool closing = false;
  bool closed = false;
  // May be null: the panel then has no buttons.
  BonusCounts* counts;
  BoardControl* board_control;
  SelectBonusControl* owner;
  std::string skin_path;
  std::vector<boost::shared_ptr<BonusControl_>> buttons;
  fw::PropertyControlHolder holder;
};

void SelectBonusControl::Impl::rebuild() {
  buttons.clear();
  if (!counts) return;
  for (BonusCounts::Counts::value_type& entry : counts->counts()) {
    // An entry that only a spending made has no bonus to show.
    if (!entry.second.prototype) continue;
    // The index counts the buttons made, not the entries visited, so a skipped entry leaves no gap
    // in the skin paths: if the second of three entries has no prototype, the third gets "/b1".
    const size_t i = buttons.size();
    buttons.push_back(boost::shared_ptr<BonusControl_>(
        new BonusControl_(owner, skin_path + "/b" + std::to_string(i), &entry.second,
                          board_control, used_function(entry.second.prototype))));
  }
}

// The bonus is held for the call: the rebuild releases the buttons.
void SelectBonusControl::Impl::on_bonus_used(boost::shared_ptr<Bonus> bonus) {
  if (!counts) return;
  // Lowered before the rebuild, so the new buttons build their text from the new count.
  take_used(*counts, *bonus);
  rebuild();
}

SelectBonusControl::SelectBonusControl(fw::Control* parent, const std::string& skin_path,
                                       BonusCounts* counts, BoardControl* board_control)
    : fw::Control(parent, skin_path, fw::names::lang_property_manager_id) {
  impl_.reset(new Impl(this, skin_path, counts, board_control));
  impl_->rebuild();
}

SelectBonusControl::~SelectBonusControl() = default;

void SelectBonusControl::update(float dt) {
  Impl& d = *impl_;
  if (!d.closing) return;
  const math::Point2<int> p = position();
  // The step is rounded to the nearest pixel: a dt of 0.016 moves the panel 2 pixels, from 1.6.
  // The test below uses p, the position before this step.
  set_position(math::Point2<int>(p.x + int(dt * 100.0f + 0.5f), p.y));
  if (p.x >= application_width()) {
    d.closed = true;
    d.closing = false;
  }
}

// The buttons are told as well, so that they stop reacting and carry their targets along with the
// slide.
void SelectBonusControl::close() {
  impl_->closing = true;
  impl_->start_closing();
}

bool SelectBonusControl::is_closed() const { return impl_->closed; }

math::Point2<int> SelectBonusControl::bonus_position(const std::string& name) const {
  for (const boost::shared_ptr<BonusControl_>& button : impl_->buttons)
    if (button->bonus().name() == name) return button->target_centre();
  return math::Point2<int>(0, 0);
}

fw::EventWanted SelectBonusControl::test_event(const fw::events::Event& e) {
  return dynamic_cast<const fw::PositionEvent*>(&e) != nullptr;
}

// Sets the cursor kind back to 0 when the cursor leaves the panel. This also covers a button
// replaced by a rebuild while hovered, since the new one starts unhovered and would not reset it.
// The hovered flag limits the reset to the moment of leaving.
fw::EventHandled SelectBonusControl::process_event(const fw::events::Event& e) {
  const fw::PositionEvent* move = dynamic_cast<const fw::PositionEvent*>(&e);
  if (!move) return fw::EventHandled();
  Impl& d = *impl_;
  const bool over = hit_test(move->position());
  if (d.hovered && !over) {
    d.hovered = false;
    set_cursor_kind(0);
  } else if (!d.hovered && over) {
    d.hovered = true;
  }
  return fw::EventHandled();
}

void SelectBonusControl::on_draw(Pax::Graphics* g) { g->DrawImage(impl_->back.get(), 0, 0); }

}  // namespace lumbrel
}  // namespace corva
