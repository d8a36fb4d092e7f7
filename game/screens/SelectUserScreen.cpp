/*
 * Lets the player pick, create or delete a user through a list popup and a name entry popup.
 * Choosing a line reads that user into the session and closes the list. The name entry popup sets
 * the session's user itself, and the list screen notices this when it is next activated and closes
 * too. A delete confirmation answers through a callback that edits the list in place and tells the
 * next activation not to refill it. Both screens bind their layout to properties through updaters
 * with raw pointers, so the holders are destroyed before the controls.
 */
#include "game/screens/SelectUserScreen.h"

#include "corva/Lookups.h"
#include <stdexcept>
#include <string>

#include <boost/make_shared.hpp>

#include "corva/Strings.h"
#include "corva/Substitutions.h"
#include "corva/fw/gui/EditBox.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/StdShare.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Image.h"
#include "game/app/App.h"
#include "game/controls/ListBoxControl.h"
#include "game/screens/PopupLayout.h"
#include "game/screens/PushEffects.h"
#include "game/session/GameSession.h"
#include "game/state/Users.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {


namespace select_user_screen_cpp {
fw::Skin& the_skin() {
  fw::Skin* skin = fw::skin();
  if (!skin) throw std::runtime_error("The user screens need the skin");
  return *skin;
}
}  // namespace select_user_screen_cpp

// The size of the screen's background picture, or the design size without one.
Dimensions2<int> background_size(fw::ScreenControl* control) {
  const boost::shared_ptr<Pax::Image>& image = control->background_image();
  if (image) return Dimensions2<int>(image->GetWidth(), image->GetHeight());
  return Dimensions2<int>(800, 600);
}

// A white header of the text, its top centre at the skin position of the path.
void lay_out_header(fw::StringSpot& header, const char* font, const char* text, const std::string& path) {
  // The font and text must be set before the size is measured. The skin position names the middle
  // of the text: at x 400 a text 120 wide starts at 400 - 60 = 340.
  fw::Skin& skin = select_user_screen_cpp::the_skin();
  header.set_font(skin.font(font));
  header.set_color(Pax::Color(255, 255, 255));
  header.set_text(skin.text(text));
  const Dimensions2<int> size = header.text_dimensions();
  header.set_dimensions(size);
  const Point2<int> at = skin.position(path);
  header.set_position(Point2<int>(at.x - size.width / 2, at.y));
}

// The updater keeps the raw control pointer, so the holder must not outlive the control.
void register_dimensions(fw::FwPropertyHolder& holder, fw::ScreenControl* control) {
  holder.get_dimensions("dimensions", background_size(control),
                        make_property_value_updater<Dimensions2<int>>(
                            [control](const Dimensions2<int>& d) { control->set_dimensions(d); }));
}

// The header's and the widgets' properties below mirror the laid-out controls
// so the layout can be edited; they are not data of their own.
void register_header_position(fw::FwPropertyHolder& holder, fw::StringSpot* header) {
  QuietLookups mirrors(LookupKind::property);
  const math::Rect2<int>& r = header->rect();
  holder.get_position("header_pos", Point2<int>(r.left, r.top),
                      make_property_value_updater<Point2<int>>(
                          [header](const Point2<int>& p) { header->set_position(p); }));
}

// Binds one side of a widget's rectangle to an integer property.
enum Side { side_x, side_y, side_width, side_height };
// The widget is captured as a raw pointer and must outlive the holder's updater.
void register_side(fw::FwPropertyHolder& holder, const char* name, Pax::Widget* widget, Side side) {
  QuietLookups mirrors(LookupKind::property);
  // The order must match the Side enum, whose value is the index.
  const int current[] = {widget->mX, widget->mY, widget->mWidth, widget->mHeight};
  holder.get_int(name, current[side], make_property_value_updater<int>([widget, side](int v) {
                   // The rectangle is read afresh on each change, so the other three sides keep
                   // their present values. Setting side_width to 250 on a widget at 10, 20 sized
                   // 200 by 300 calls Resize(10, 20, 250, 300).
                   int x = widget->mX, y = widget->mY, w = widget->mWidth, h = widget->mHeight;
                   (side == side_x ? x : side == side_y ? y : side == side_width ? w : h) = v;
                   widget->Resize(x, y, w, h);
                 }));
}

}  // namespace

// ---------------------------------------------------------------------------

struct SelectUserScreen::Impl {
  GameSession* session = nullptr;
  boost::shared_ptr<fw::StringButton> ok, add, remove;
  std::unique_ptr<ListBoxControl> list;
  // The popup opened last, either name entry or delete confirmation; it is kept until another
  // replaces it or the screen is destroyed.
  boost::shared_ptr<fw::BasicScreen> popup;
  // Makes the first activation confirm the selection by itself, without waiting for the ok button.
  bool auto_login = false;
  // Cleared by the first activation that finds no user in the session.
  bool first_activation = true;
  // Latched by on_ok, so a second press or double click cannot log in and pop a screen again.
  bool logged_in = false;
  // Holds for one activation only: the list already reflects the delete answer and is not
  // refilled.
  bool keep_list = false;
  fw::StringSpot header;
  std::unique_ptr<fw::FwPropertyHolder> holder;

  Users& users() const { return session->users(); }
  // Needs a selected line; the callers check for -1 first.
  std::string selected_name() const { return narrow(list->line(list->selection())); }
};

SelectUserScreen::SelectUserScreen(GameSession& session, bool auto_login)
    : fw::BasicScreen(nullptr, "root/select_user"), impl_(new Impl) {
  Impl& m = *impl_;
  m.session = &session;
  m.auto_login = auto_login;
  const std::string& path = skin_path();
  fw::ScreenControl* root = control();
  m.ok = make_popup_button(root, path + "/ok", "root/buttons/ok/@label");
  m.add = make_popup_button(root, path + "/new", "root/buttons/new_user/@label");
  m.remove = make_popup_button(root, path + "/delete", "root/buttons/delete/@label");
  // The list must exist before the handlers and properties below, which take its address or read
  // its present values.
  m.list.reset(new ListBoxControl(root->widget(), path + "/list_box"));
  m.holder.reset(new fw::FwPropertyHolder(path, fw::names::lang_property_manager_id));

  m.ok->set_pressed_handler([this] { on_ok(); });
  m.list->set_double_click_handler([this](int) { on_ok(); });
  m.add->set_pressed_handler([this] { on_new(); });
  m.remove->set_pressed_handler([this] { on_delete(); });

  lay_out_header(m.header, "root/title/font", "root/headers/@select_user", path + "/header");

  fw::FwPropertyHolder& holder = *m.holder;
  register_dimensions(holder, root);
  // The header's laid-out position becomes the property's default, so lay_out_header has to come
  // first.
  register_header_position(holder, &m.header);
  ListBoxControl* list = m.list.get();
  register_side(holder, "list_box_x", list, side_x);
  register_side(holder, "list_box_y", list, side_y);
  register_side(holder, "list_box_width", list, side_width);
  register_side(holder, "list_box_height", list, side_height);
  QuietLookups mirrors(LookupKind::property);
  // The property's default is a skin path, but the updater receives the font itself and converts
  // its boost pointer to the std one the list holds.
  holder.property("list_box_font", list->skin_path() + "/font",
                  make_property_value_updater<boost::shared_ptr<Pax::Font>>(
                      [list](const boost::shared_ptr<Pax::Font>& font) { list->mFont = fw::impl::std_share(font); }));
  // The position in this array is the list's colour index, so the order matters: select_color, for
  // example, sets colour 4.
  const char* const colours[] = {"background_color", "border_color",  "text_color",
                                 "highlight_color",  "select_color", "select_text_color"};
  for (int i = 0; i < 6; ++i)
    holder.get_color(colours[i], list->GetColor(i),
                     make_property_value_updater<Pax::Color>([list, i](const Pax::Color& c) { list->SetColor(i, c); }));
}

SelectUserScreen::~SelectUserScreen() {
  // The popup may still point back at this screen's handlers.
  impl_->popup.reset();
  // The updaters point into the list and the header, so they go before either does.
  impl_->holder.reset();
  impl_->list.reset();
  delete impl_;
}

// Runs when the screen opens and again when a popup above it closes. A user in the session means
// the job is done; otherwise the list is refreshed and a line is chosen.
void SelectUserScreen::on_activate() {
  fw::BasicScreen::on_activate();
  Impl& m = *impl_;
  if (const boost::shared_ptr<User> user = m.session->user()) {
    // A popup above logged a user in.
    m.users().set_last_logged(user->name);
    system()->pop_current_screen();
  } else {
    // Filling comes before the line count below, which decides between name entry and selection.
    if (!m.keep_list) fill_list();
    if (m.first_activation) {
      m.first_activation = false;
      const int lines = m.list->line_count();
      if (lines == 0) {
        // With nobody to choose from, name entry opens at once, and as the first user's popup it
        // has no slide-in effect.
        open_new_user(true);
      } else if (m.auto_login) {
        // A single user is taken even if the last logged name differs. With several, a last logged
        // name that is not in the list leaves the selection alone, and on_ok does nothing if that
        // is -1.
        if (lines == 1)
          m.list->set_selection(0);
        else
          select_last_logged();
        on_ok();
      } else {
        select_last_logged();
      }
    } else {
      select_last_logged();
    }
  }
  m.keep_list = false;
}

// The selection is polled on each update, so the buttons need no selection handler.
void SelectUserScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  const bool selected = impl_->list->selection() != -1;
  impl_->ok->set_enabled(selected);
  impl_->remove->set_enabled(selected);
}

void SelectUserScreen::on_draw(Pax::Graphics* g) { impl_->header.draw(g); }

// The names come from a sorted set without duplicates. They are widened for display and narrowed
// again wherever a line is turned back into a user name.
void SelectUserScreen::fill_list() {
  ListBoxControl& list = *impl_->list;
  list.clear_lines();
  for (const std::string& name : impl_->users().names()) list.add_line(widen(name));
}

// Leaves the selection unchanged when no line carries the name.
void SelectUserScreen::select_last_logged() {
  ListBoxControl& list = *impl_->list;
  const std::string name = impl_->users().last_logged();
  for (int i = 0, n = list.line_count(); i < n; ++i)
    if (narrow(list.line(i)) == name) {
      list.set_selection(i);
      return;
    }
}

void SelectUserScreen::on_ok() {
  Impl& m = *impl_;
  if (m.logged_in || m.list->selection() == -1) return;
  // Set before the screen is popped, so repeated input finds the latch already closed.
  m.logged_in = true;
  const std::string name = m.selected_name();
  m.users().set_last_logged(name);
  m.session->set_user(m.users().read_user(name));
  system()->pop_current_screen();
}

void SelectUserScreen::on_new() { open_new_user(false); }

void SelectUserScreen::open_new_user(bool first_user) {
  // The popup reports nothing back directly; its result is the session's user, which on_activate
  // checks.
  impl_->popup = boost::make_shared<NewUserScreen>(system(), impl_->session, first_user);
  system()->push_popup(impl_->popup);
}

void SelectUserScreen::on_delete() {
  Impl& m = *impl_;
  if (m.list->selection() == -1) return;
  Substitutions substitutions;
  // The selected line replaces %name% in the skin's text, so the question names the user to be
  // deleted.
  substitutions.set(L"%name%", m.list->line(m.list->selection()));
  const std::string text = narrow(select_user_screen_cpp::the_skin().text_replaced("root/delete_confirmation/@text", substitutions));
  // Nothing is deleted yet; that waits for the answer handler.
  m.popup = boost::make_shared<MessageScreen>(m.session->app(), 1, text,
                                              [this](MessageScreen::ButtonType answer) { on_delete_answer(answer); });
  system()->push_popup(m.popup);
}

void SelectUserScreen::on_delete_answer(MessageScreen::ButtonType answer) {
  Impl& m = *impl_;
  // The answer comes later than the question, so the selection is checked again.
  if (answer == MessageScreen::yes && m.list->selection() != -1) {
    const int line = m.list->selection();
    // The name is read before the line goes, since afterwards the selection may no longer stand
    // for this user.
    const std::string name = m.selected_name();
    m.list->remove_line(line);
    m.users().delete_user(name);
  }
  // Set for either answer: after yes the line is already removed, and otherwise nothing changed.
  m.keep_list = true;
}

ListBoxControl& SelectUserScreen::list() const { return *impl_->list; }
fw::StringButton& SelectUserScreen::ok_button() const { return *impl_->ok; }
fw::StringButton& SelectUserScreen::new_button() const { return *impl_->add; }
fw::StringButton& SelectUserScreen::delete_button() const { return *impl_->remove; }
const fw::StringSpot& SelectUserScreen::header() const { return impl_->header; }
// Null until a popup was opened; afterwards it still returns the last one, even when that has
// closed.
const boost::shared_ptr<fw::BasicScreen>& SelectUserScreen::popup() const { return impl_->popup; }

// ---------------------------------------------------------------------------

struct NewUserScreen::Impl {
  GameSession* session = nullptr;
  std::unique_ptr<fw::EditBox> edit;
  boost::shared_ptr<fw::StringButton> ok, cancel;
  fw::StringSpot header;
  bool first_user = false;
  std::unique_ptr<fw::FwPropertyHolder> holder;
  std::unique_ptr<ArriveOutsidePushScreenEffect> push_effect;

  // Both the duplicate check and the creation use this narrowed text, so they judge the same name.
  std::string name() const { return narrow(edit->text()); }
};

NewUserScreen::NewUserScreen(fw::ScreenSystem*, GameSession* session, bool first_user)
    : fw::BasicScreen(nullptr, "root/new_user"), impl_(new Impl) {
  Impl& m = *impl_;
  m.session = session;
  m.first_user = first_user;
  const std::string& path = skin_path();
  fw::ScreenControl* root = control();
  m.edit.reset(new fw::EditBox(root->widget(), path + "/edit"));
  m.ok = make_popup_button(root, path + "/ok", "root/buttons/ok/@label");
  m.cancel = make_popup_button(root, path + "/cancel", "root/buttons/cancel/@label");
  m.holder.reset(new fw::FwPropertyHolder(path, fw::names::lang_property_manager_id));
  // Direction 4 lets the effect pick one of the four sides at random.
  m.push_effect.reset(new ArriveOutsidePushScreenEffect(this, session->app(), 4));

  m.ok->set_pressed_handler([this] { on_ok(); });
  m.cancel->set_pressed_handler([this] { system()->pop_current_screen(); });
  m.edit->set_max_chars(8);

  fw::FwPropertyHolder& holder = *m.holder;
  register_dimensions(holder, root);
  fw::EditBox* edit = m.edit.get();
  register_side(holder, "edit_x", edit, side_x);
  register_side(holder, "edit_y", edit, side_y);
  // The height has no property here and stays as the edit box has it.
  register_side(holder, "width", edit, side_width);

  lay_out_header(m.header, "root/header/font", "root/headers/@enter_new_user_name", path + "/header");
  register_header_position(holder, &m.header);
}

NewUserScreen::~NewUserScreen() {
  impl_->holder.reset();
  impl_->edit.reset();
  delete impl_;
}

void NewUserScreen::on_activate() {
  fw::BasicScreen::on_activate();
  impl_->edit->set_focus();
}

void NewUserScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  update_ok();
}

// The lookup is exact, so "Ann" and "ann" count as different users.
void NewUserScreen::update_ok() {
  const std::string name = impl_->name();
  const std::set<std::string>& names = impl_->session->users().names();
  // A blank name would show as a blank line in the list and the welcome text.
  impl_->ok->set_enabled(!is_blank_text(impl_->edit->text()) && names.find(name) == names.end());
}

void NewUserScreen::on_ok() {
  Impl& m = *impl_;
  // The name may have changed since the last frame (Enter right after the
  // last character): the button follows the text as it is now.
  update_ok();
  // A refused name leaves the popup open for the player to correct it.
  if (!m.ok->is_enabled()) return;
  const std::string name = m.name();
  // Only the session is told here; the list screen records the last logged name when it is
  // activated and finds this user.
  m.session->set_user(m.session->users().create_user(name));
  system()->pop_current_screen();
}

// Leaves the session without a user, so the list screen stays. After cancelling the first user it
// shows an empty list and does not open this popup again by itself.
void NewUserScreen::on_escape() { system()->pop_current_screen(); }
void NewUserScreen::on_enter() { on_ok(); }
void NewUserScreen::on_draw(Pax::Graphics* g) { impl_->header.draw(g); }

// The first user's popup appears without a transition. Otherwise the effect is lent as a raw
// pointer and remains owned by impl_.
fw::ScreenEffect* NewUserScreen::create_push_effect() {
  if (impl_->first_user) return nullptr;
  return impl_->push_effect.get();
}

fw::EditBox& NewUserScreen::edit() const { return *impl_->edit; }
fw::StringButton& NewUserScreen::ok_button() const { return *impl_->ok; }
fw::StringButton& NewUserScreen::cancel_button() const { return *impl_->cancel; }
const fw::StringSpot& NewUserScreen::header() const { return impl_->header; }

}  // namespace lumbrel
}  // namespace corva
