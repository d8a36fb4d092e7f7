/*
 * Runs one dialogue page: show_page turns the location, page and phrase index into a picture, a
 * text and button states, using skin entries found by composed keys. The constructor binds the
 * layout and then calls it once; the arrow buttons change the index and call it again. Reaching
 * the last phrase writes to the caller's map of seen pages and reveals the closing buttons, which
 * start the level or just pop the screen. Meanwhile on_calculate feeds the frame time to up to two
 * delayed hint balloons, whose creation depends on the session's tutorial record.
 */
#include "game/screens/StartLocationScreen.h"

#include <boost/bind/bind.hpp>

#include "corva/Strings.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/RectanglePropertyHolders.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Tooltip.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "game/app/App.h"
#include "game/screens/PopupLayout.h"
#include "game/session/Game.h"
#include "game/session/GameSession.h"
#include "game/tutorials/BaloonTimeDelayShower.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {

const char* const start_path = "root/start_location";
const char* const button_style = "root/button_styles/normal";
const char* const dialog_page_id = "dialog_page";
// Both delays are in seconds, the unit of frame_time_. The long one applies once the session has
// recorded the dialogue hint as shown.
const float first_hint_delay = 2.0f;
const float seen_hint_delay = 60.0f;
const int hint_width = 300;

// Without a skin this gives an empty string, and text_exists gives false, so the page can still be
// built and takes the single-text branch of show_page.
std::wstring skin_text(const std::string& path) {
  fw::Skin* skin = fw::skin();
  return skin ? skin->text(path) : std::wstring();
}

bool text_exists(const std::string& path) {
  fw::Skin* skin = fw::skin();
  return skin && skin->text_exist(path);
}

}  // namespace

StartLocationScreen::StartLocationScreen(GameSession& session, const std::string& location, int page,
                                         SeenPages* seen_pages, bool choice_mode)
    : fw::BasicScreen(nullptr, start_path),
      session_(session),
      seen_pages_(seen_pages),
      location_(location),
      page_(page),
      choice_mode_(choice_mode),
      accept_button_(control(), std::string(start_path) + "/yes", button_style,
                     boost::shared_ptr<fw::StringButtonFontLoader>()),
      decline_button_(control(), std::string(start_path) + "/no", button_style,
                      boost::shared_ptr<fw::StringButtonFontLoader>()),
      ok_button_(control(), std::string(start_path) + "/ok", button_style,
                 boost::shared_ptr<fw::StringButtonFontLoader>()),
      prev_button_(control(), std::string(start_path) + "/dialog_prev", fw::names::lang_property_manager_id),
      next_button_(control(), std::string(start_path) + "/dialog_next", fw::names::lang_property_manager_id),
      push_effect_(this, session.app(), 4) {
  frame_time_ = static_cast<float>(session.app().step_ms()) / 1000.0f;
  const std::string path = start_path;
  // The holders keep pointers into this object: to the two arrow buttons here, and to picture_ and
  // text_ through the updaters below. They must not outlive those members.
  holder_.reset(new fw::FwPropertyHolder(path, fw::names::lang_property_manager_id));
  prev_holder_.reset(new fw::PropertyControlHolder(&prev_button_, path + "/prev", fw::names::lang_property_manager_id));
  next_holder_.reset(new fw::PropertyControlHolder(&next_button_, path + "/next", fw::names::lang_property_manager_id));

  accept_button_.set_text(skin_text("root/buttons/accept_location/@label"));
  decline_button_.set_text(skin_text("root/buttons/decline_location/@label"));
  ok_button_.set_text(skin_text("root/buttons/ok/@label"));
  accept_button_.set_pressed_handler(boost::bind(&StartLocationScreen::accept, this));
  decline_button_.set_pressed_handler(boost::bind(&StartLocationScreen::close_screen, this));
  ok_button_.set_pressed_handler(boost::bind(&StartLocationScreen::close_screen, this));
  prev_button_.set_pressed_handler(boost::bind(&StartLocationScreen::prev_phrase, this));
  next_button_.set_pressed_handler(boost::bind(&StartLocationScreen::next_phrase, this));
  ok_button_.hide();
  accept_button_.hide();
  decline_button_.hide();
  // A page read before offers its closing buttons from the first phrase. This must follow the hide
  // calls above, which would otherwise undo it.
  if (page_seen(seen_pages_, location_, page_)) show_buttons();

  bind_popup_dimensions(*holder_, *control());
  fw::ImageSpot* picture = &picture_;
  fw::TextSpot* text = &text_;
  holder_->get_position("image_pos", Point2<int>(0, 0),
                        make_property_value_updater<Point2<int>>(
                            [picture](const Point2<int>& p) { picture->set_position(p); }));
  holder_->get_position("text_pos", Point2<int>(0, 0),
                        make_property_value_updater<Point2<int>>([text](const Point2<int>& p) { text->set_position(p); }));
  holder_->get_color("text_color", Pax::Color(255, 255, 255, 255),
                     make_property_value_updater<Pax::Color>([text](const Pax::Color& c) { text->set_color(c); }));
  holder_->property("text_font", path + "/font",
                    make_property_value_updater<boost::shared_ptr<Pax::Font>>(
                        [text](const boost::shared_ptr<Pax::Font>& f) { text->set_font(f); }));

  // Comes after the bindings because show_page reads "text_dim" through holder_, and after the
  // buttons are hidden because it may reveal them again.
  show_page();

  // show_page hides the arrows on a page without phrases, so only a page with phrases gets a hint.
  if (next_button_.is_visible()) {
    const float delay = session_.tutorial_shown(dialog_page_id) ? seen_hint_delay : first_hint_delay;
    next_hint_.reset(new BaloonTimeDelayShower(session_.app(), delay,
                                               boost::bind(&StartLocationScreen::make_next_hint, this)));
  }
}

// Hints go first, since their callbacks are bound to this screen, then the property holders, while
// the buttons and spots they point at still exist. Left to member order, the holders would go
// before the hints.
StartLocationScreen::~StartLocationScreen() {
  next_hint_.reset();
  prev_hint_.reset();
  next_holder_.reset();
  prev_holder_.reset();
  holder_.reset();
}

// Looks up with find, so asking about an unknown location adds no empty entry to the caller's map.
// A null map counts every page as unread.
bool StartLocationScreen::page_seen(const SeenPages* seen_pages, const std::string& location, int page) {
  if (!seen_pages) return false;
  const SeenPages::const_iterator found = seen_pages->find(location);
  return found != seen_pages->end() && found->second.count(page) != 0;
}

// For location "inn", page 2 and name "ph0" the key is "root/start_location/inn/p2/@ph0".
std::string StartLocationScreen::page_key(const std::string& name) const {
  return std::string(start_path) + "/" + location_ + "/p" + std::to_string(page_) + "/@" + name;
}

void StartLocationScreen::show_page() {
  fw::Skin* skin = fw::skin();
  const std::string phrase_image = page_key("image" + std::to_string(phrase_));
  const std::string page_image = page_key("image");
  std::string image_id;
  // The most specific picture wins: one for this phrase, then one for the page, and finally the
  // image named after the location itself.
  if (text_exists(phrase_image))
    image_id = narrow(skin_text(phrase_image));
  else if (text_exists(page_image))
    image_id = narrow(skin_text(page_image));
  else
    image_id = location_;
  boost::shared_ptr<Pax::Image> image;
  if (skin) image = skin->find_image(std::string(start_path) + "/" + image_id);
  picture_.set_image(image);
  picture_.set_dimensions(picture_.image_dimensions());

  const std::string phrase_text = page_key("ph" + std::to_string(phrase_));
  if (text_exists(phrase_text)) {
    text_.set_text(skin_text(phrase_text));
    prev_button_.set_enabled(phrase_ > 0);
    // The phrase count is not stored; the end is found by probing for the next key. With ph0 to
    // ph2 present, phrase 1 finds ph2 and keeps the next arrow enabled, while phrase 2 finds no
    // ph3, so the arrow is disabled and the page ends.
    const bool last = !text_exists(page_key("ph" + std::to_string(phrase_ + 1)));
    next_button_.set_enabled(!last);
    // Recorded once per page. If the page was already seen, the constructor has shown the buttons.
    // With a null map nothing is stored, and the buttons still appear here.
    if (last && !page_seen(seen_pages_, location_, page_)) {
      if (seen_pages_) (*seen_pages_)[location_].insert(page_);
      show_buttons();
    }
  } else {
    // A page without a text for the current phrase has one plain text: no arrows, closing buttons
    // at once, and no entry in the seen pages.
    text_.set_text(skin_text(page_key("text")));
    prev_button_.hide();
    next_button_.hide();
    show_buttons();
  }
  // The box is set from the layout again before each fit, so the size fitted to the previous
  // phrase does not carry over.
  text_.set_dimensions(holder_->get_dimensions("text_dim", Dimensions2<int>(400, 0)));
  text_.fit_to_text();
  control()->mark_dirty();
}

void StartLocationScreen::show_buttons() {
  if (choice_mode_) {
    accept_button_.set_visible(true);
    decline_button_.set_visible(true);
  } else {
    ok_button_.set_visible(true);
  }
}

void StartLocationScreen::next_phrase() {
  ++phrase_;
  show_page();
  // next_hint_ is dropped on the first step forward, so the code below runs at most once per
  // screen. The hint for the way back is made only if the dialogue hint was not yet recorded, that
  // is, when the player moved on before make_next_hint ever ran in this session's record.
  if (!next_hint_) return;
  if (!session_.tutorial_shown(dialog_page_id))
    prev_hint_.reset(new BaloonTimeDelayShower(session_.app(), first_hint_delay,
                                               boost::bind(&StartLocationScreen::make_prev_hint, this)));
  next_hint_.reset();
}

void StartLocationScreen::prev_phrase() {
  --phrase_;
  show_page();
  prev_hint_.reset();
}

boost::shared_ptr<fw::Control> StartLocationScreen::make_hint(fw::ImagePushButton& button,
                                                              const std::string& text_path) {
  boost::shared_ptr<fw::TextTooltip> balloon = fw::make_text_tooltip("root/tooltips/baloon", L"");
  balloon->set_width(hint_width);
  balloon->set_text(skin_text(text_path));
  const Point2<int> b = button.position();
  const Dimensions2<int> bs = button.dimensions();
  const Point2<int> c = control()->position();
  const Dimensions2<int> size = balloon->dimensions();
  // Button positions are relative to the screen's control, hence the added c. The balloon's right
  // edge ends padding_left beyond the button's centre and its bottom touches the button's top.
  // With c.x 100, b.x 200, button width 40, padding 10 and balloon width 300, x is 100 + 200 + 20
  // + 10 - 300 = 30, so the right edge is at 330 and the centre at 320.
  balloon->set_position(Point2<int>(c.x + b.x + bs.width / 2 + balloon->padding_left() - size.width,
                                    c.y + b.y - size.height));
  return balloon;
}

boost::shared_ptr<fw::Control> StartLocationScreen::make_next_hint() {
  // Recording happens when the balloon is made, not when the page opens, so a player who steps on
  // quickly keeps the short delay for the next page.
  session_.insert_tutorial_shown(dialog_page_id);
  return make_hint(next_button_, "root/tooltips/@dialog_next_hint");
}

boost::shared_ptr<fw::Control> StartLocationScreen::make_prev_hint() {
  return make_hint(prev_button_, "root/tooltips/@dialog_prev_hint");
}

void StartLocationScreen::accept() {
  if (session_.has_game()) session_.game()->start_level(location_, page_);
  close_screen();
}

void StartLocationScreen::close_screen() {
  // Pops whichever screen is current, so it has to be called while this page is on top.
  if (fw::ScreenSystem* screens = system()) screens->pop_current_screen();
}

void StartLocationScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  frame_time_ = static_cast<float>(session_.app().step_ms()) / 1000.0f;
  // A hint belongs to the page on top: beneath a popup it waits.
  if (!is_top()) return;
  if (next_hint_) next_hint_->update(frame_time_);
  if (prev_hint_) prev_hint_->update(frame_time_);
}

void StartLocationScreen::on_deactivate() {
  fw::BasicScreen::on_deactivate();
  // Covered or closed, the page takes its balloons away; they come again
  // after their wait once it is on top again.
  if (next_hint_) next_hint_->reset();
  if (prev_hint_) prev_hint_->reset();
}

void StartLocationScreen::on_escape() {
  // In choice mode escape leaves at any phrase; otherwise it works only once OK is visible, so an
  // unread page must first be stepped to its end.
  if (decline_button_.is_visible() || ok_button_.is_visible() || choice_mode_) close_screen();
}

void StartLocationScreen::on_enter() {
  if (accept_button_.is_visible() || ok_button_.is_visible()) accept();
}

void StartLocationScreen::on_draw(Pax::Graphics* g) {
  picture_.draw(g);
  text_.draw(g);
}

// The effect is a member and lives as long as the screen; the receiver must not delete it.
fw::ScreenEffect* StartLocationScreen::create_push_effect() { return &push_effect_; }

}  // namespace lumbrel
}  // namespace corva
