/*
 * Lets the user edit two volumes and three switches held as stored options. The constructor copies
 * the stored values into saved fields and into the widgets, then registers updaters with a
 * property holder that place and size them. Moving a slider changes the real volume at once as a
 * preview, while a switch waits until apply writes the five options and has them put into effect.
 * The ok button is enabled while some widget differs from its saved value, and escaping puts the
 * saved volumes back.
 */
#include "game/screens/OptionsScreen.h"

#include "game/app/RunGame.h"

#include <memory>
#include <stdexcept>
#include <string>

#include "corva/fw/SoundPlay.h"
#include "corva/fw/app/AppAccess.h"
#include "corva/fw/app/MusicPlayer.h"
#include "corva/fw/gui/GuiConstants.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/ScreenControl.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/Slidebar.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/StringSpot.h"
#include "corva/fw/gui/TextSpot.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/GuiValues.h"
#include "corva/fw/properties/ValueUpdaters.h"
#include "framework/graphics/Image.h"
#include "game/app/App.h"
#include "game/screens/PushEffects.h"
#include "game/session/GameSession.h"
#include "game/state/GamePaths.h"

namespace corva {
namespace lumbrel {

using math::Dimensions2;
using math::Point2;
using properties::make_property_value_updater;

namespace {

namespace options_screen_cpp {
fw::Skin& the_skin() { return fw::required_skin("The options screen"); }
}  // namespace options_screen_cpp

// Serves StringSpot and TextSpot alike, as it needs nothing but set_position. The updater keeps
// the raw pointer, so the spot must outlive the holder's use of it.
template <class Spot>
void register_spot_position(fw::FwPropertyHolder& holder, const char* name, Spot* spot) {
  holder.get_position(name, Point2<int>(0, 0),
                      make_property_value_updater<Point2<int>>([spot](const Point2<int>& p) { spot->set_position(p); }));
}

}  // namespace

struct OptionsScreen::Impl {
  // The values found when the screen was built. They are what update_ok compares with and what
  // on_escape restores.
  int saved_music = 0, saved_sound = 0;
  bool saved_full_screen = false, saved_acceleration = false, saved_custom_cursor = false;
  // Not owned. The slider handlers and apply reach the app through it, so the session must outlive
  // the screen.
  GameSession* session = nullptr;
  std::unique_ptr<fw::Slidebar> music, sound;
  boost::shared_ptr<fw::ImageCheckButton> full_screen, acceleration, custom_cursor;
  boost::shared_ptr<fw::StringButton> ok, cancel;
  // -1 means not loaded. Once loaded, the id is kept and used again for later slider moves.
  int slider_music_id = -1;
  // The handle from the latest play_sound call, or -1 before the first one.
  int slider_sound_handle = -1;
  fw::StringSpot title, music_label, sound_label;
  fw::TextSpot full_screen_label, acceleration_label, custom_cursor_label;
  std::unique_ptr<ArriveOutsidePushScreenEffect> push_effect;
  std::unique_ptr<fw::FwPropertyHolder> holder;
};

OptionsScreen::OptionsScreen(GameSession& session) : fw::BasicScreen(nullptr, "root/options"), impl_(new Impl) {
  Impl& m = *impl_;
  m.session = &session;
  App& app = session.app();
  fw::Skin& skin = options_screen_cpp::the_skin();
  const std::string& path = skin_path();
  fw::ScreenControl* root = control();

  m.music.reset(new fw::Slidebar(root->widget(), path + "/music_volume"));
  m.sound.reset(new fw::Slidebar(root->widget(), path + "/sound_volume"));
  m.full_screen.reset(new fw::ImageCheckButton(root, path + "/fullscreen"));
  m.acceleration.reset(new fw::ImageCheckButton(root, path + "/acceleration"));
  m.custom_cursor.reset(new fw::ImageCheckButton(root, path + "/custom_cursor"));
  // Left null, so neither button is given a font loader.
  const boost::shared_ptr<fw::StringButtonFontLoader> skin_fonts;
  m.ok.reset(new fw::StringButton(root, path + "/ok", "root/button_styles/normal", skin_fonts));
  m.cancel.reset(new fw::StringButton(root, path + "/cancel", "root/button_styles/normal", skin_fonts));
  m.push_effect.reset(new ArriveOutsidePushScreenEffect(this, app, 4));
  m.holder.reset(new fw::FwPropertyHolder(path, fw::names::lang_property_manager_id));

  m.ok->set_text(skin.text("root/buttons/ok/@label"));
  m.cancel->set_text(skin.text("root/buttons/cancel/@label"));

  // The stored full-screen value follows the window as it is now.
  set_full_screen_option(!app.mIsWindowed);

  // Read after the full-screen option was matched to the window, so both the saved value and the
  // check button start from the window's real mode.
  m.saved_music = music_volume_option();
  m.saved_sound = sound_volume_option();
  m.saved_full_screen = full_screen_option();
  m.saved_acceleration = acceleration_option();
  m.saved_custom_cursor = custom_cursor_option();
  // The widgets are filled before the change handlers are set below, so this cannot reach the
  // slider handlers and play a sample.
  m.music->set_value_percent(m.saved_music);
  m.sound->set_value_percent(m.saved_sound);
  m.full_screen->set_checked(m.saved_full_screen);
  m.acceleration->set_checked(m.saved_acceleration);
  m.custom_cursor->set_checked(m.saved_custom_cursor);

  // The two buttons run the same code as on_enter and on_escape, so a press on ok passes the same
  // check for changes.
  m.ok->set_pressed_handler([this] { on_enter(); });
  m.cancel->set_pressed_handler([this] { on_escape(); });
  m.music->set_change_handler([this](int percent) { on_music_slider(percent); });
  m.sound->set_change_handler([this](int percent) { on_sound_slider(percent); });

  const Pax::Color white(255, 255, 255);
  const boost::shared_ptr<Pax::Font> label_font = skin.font("root/options/labels/font");
  struct Line {
    fw::StringSpot* spot;
    boost::shared_ptr<Pax::Font> font;
    const char* text;
  };
  const Line lines[] = {{&m.title, skin.font("root/fonts/headers"), "root/options/@title"},
                        {&m.music_label, label_font, "root/options/music_volume/@text"},
                        {&m.sound_label, label_font, "root/options/sound_volume/@text"}};
  for (const Line& l : lines) {
    l.spot->set_font(l.font);
    l.spot->set_text(skin.text(l.text));
    l.spot->set_color(white);
    // Font and text must be set before this line, because the spot takes its size from the
    // measured text.
    l.spot->set_dimensions(l.spot->text_dimensions());
  }

  fw::FwPropertyHolder& holder = *m.holder;
  // The control's size falls back to that of the background image, or to 800 by 600 when there is
  // no image.
  const boost::shared_ptr<Pax::Image>& background = root->background_image();
  const Dimensions2<int> screen_size = background
                                           ? Dimensions2<int>(background->GetWidth(), background->GetHeight())
                                           : Dimensions2<int>(800, 600);
  holder.get_dimensions("dimensions", screen_size,
                        make_property_value_updater<Dimensions2<int>>(
                            [root](const Dimensions2<int>& d) { root->set_dimensions(d); }));

  struct Label {
    fw::TextSpot* spot;
    const char* dimensions;
    const char* text;
  };
  const Label labels[] = {{&m.full_screen_label, "full_screen_text_dim", "root/options/fullscreen/@text"},
                          {&m.acceleration_label, "text_3d_acc_dim", "root/options/acc/@text"},
                          {&m.custom_cursor_label, "custom_cursor_text_dim", "root/options/custom_cursor/@text"}};
  for (const Label& l : labels) {
    // The updater copies this pointer. The table it comes from is local and gone once the
    // constructor returns, but the spot itself lives in Impl.
    fw::TextSpot* spot = l.spot;
    holder.get_dimensions(l.dimensions, Dimensions2<int>(50, 0),
                          make_property_value_updater<Dimensions2<int>>(
                              [spot](const Dimensions2<int>& d) { spot->set_dimensions(d); }));
    spot->set_font(label_font);
    spot->set_text(skin.text(l.text));
    spot->set_color(white);
    // Comes last because the fit depends on the font, the text and any dimensions already set.
    spot->fit_to_text();
  }

  register_spot_position(holder, "title_pos", &m.title);
  register_spot_position(holder, "music_volume_text_pos", &m.music_label);
  register_spot_position(holder, "sound_volume_text_pos", &m.sound_label);
  register_spot_position(holder, "full_screen_text_pos", &m.full_screen_label);
  register_spot_position(holder, "text_3d_acc_pos", &m.acceleration_label);
  register_spot_position(holder, "custom_cursor_text_pos", &m.custom_cursor_label);

  struct Slider {
    fw::Slidebar* slider;
    // The order must be x, y, width, height: the index of a name is also the index of the value it
    // replaces in the updater below.
    const char* names[4];
  };
  const Slider sliders[] = {
      {m.music.get(), {"music_slider_x", "music_slider_y", "music_slider_width", "music_slider_height"}},
      {m.sound.get(), {"sound_slider_x", "sound_slider_y", "sound_slider_width", "sound_slider_height"}}};
  for (const Slider& s : sliders)
    for (int side = 0; side < 4; ++side) {
      fw::Slidebar* slider = s.slider;
      // Each number arrives on its own but Resize wants four, so the updater reads the slider's
      // present rectangle, replaces one entry and writes it back. With a slider at 10, 20, 200,
      // 16, a value of 250 for side 2 gives Resize(10, 20, 250, 16). Sides set earlier are kept,
      // whatever order the values come in.
      holder.get_int(s.names[side], 0, make_property_value_updater<int>([slider, side](int v) {
                       int r[] = {slider->mX, slider->mY, slider->mWidth, slider->mHeight};
                       r[side] = v;
                       slider->Resize(r[0], r[1], r[2], r[3]);
                     }));
    }

  struct Check {
    fw::ImageCheckButton* button;
    const char* position;
    const char* dimensions;
  };
  const Check checks[] = {{m.full_screen.get(), "check_fullscreen_pos", "check_fullscreen_dim"},
                          {m.acceleration.get(), "check_3d_pos", "check_3d_dim"},
                          {m.custom_cursor.get(), "check_custom_cursor_pos", "check_custom_cursor_dim"}};
  for (const Check& c : checks) {
    // As with the labels, the updaters capture the button's own pointer and not the entry of the
    // local table.
    fw::ImageCheckButton* button = c.button;
    holder.get_position(c.position, Point2<int>(0, 0),
                        make_property_value_updater<Point2<int>>(
                            [button](const Point2<int>& p) { button->set_position(p); }));
    holder.get_dimensions(c.dimensions, Dimensions2<int>(50, 50),
                          make_property_value_updater<Dimensions2<int>>(
                              [button](const Dimensions2<int>& d) { button->set_dimensions(d); }));
  }
}

OptionsScreen::~OptionsScreen() {
  // The holder goes first, since its updaters hold raw pointers to the sliders, buttons and spots
  // that are destroyed after it.
  impl_->holder.reset();
  impl_->music.reset();
  impl_->sound.reset();
  delete impl_;
}

// The check buttons get no change handler here, so the state of ok is found by comparing again on
// each calculation.
void OptionsScreen::on_calculate() {
  fw::BasicScreen::on_calculate();
  update_ok();
}

// Compares with the saved values, not with the last move, so undoing a change by hand disables ok
// again. With a saved music volume of 70, dragging to 80 enables it and dragging back to 70
// disables it, if nothing else differs.
void OptionsScreen::update_ok() {
  const Impl& m = *impl_;
  const bool changed = m.music->value_percent() != m.saved_music || m.sound->value_percent() != m.saved_sound ||
                       m.full_screen->is_checked() != m.saved_full_screen ||
                       m.acceleration->is_checked() != m.saved_acceleration ||
                       m.custom_cursor->is_checked() != m.saved_custom_cursor;
  m.ok->set_enabled(changed);
}

// Changes the volume that is heard but not the stored option, which apply writes. When no
// background music is sounding, a sample is played so that the new level can be judged.
void OptionsScreen::on_music_slider(int percent) {
  Impl& m = *impl_;
  fw::set_music_volume(percent);
  fw::MusicPlayer& player = m.session->app().music_player();
  // The background music lets the player hear the new volume by itself.
  if (player.is_playing() && !player.is_paused()) return;
  // The music loader is given the file extension here, while on_sound_slider passes the same skin
  // path without one.
  if (m.slider_music_id == -1) m.slider_music_id = fw::load_music(options_screen_cpp::the_skin().path("root/sounds/slider") + ".ogg");
  // A sample that did not load is not heard; the next change tries again.
  if (m.slider_music_id != -1 && !fw::is_music_playing(m.slider_music_id))
    fw::play_music(m.slider_music_id, 0, true);
}

void OptionsScreen::on_sound_slider(int percent) {
  Impl& m = *impl_;
  // Set before the early return below, so the volume follows the whole drag even while no new
  // sample is started.
  fw::set_sfx_volume(percent);
  // A drag does not restart the sample while it still plays.
  if (m.slider_sound_handle != -1 && fw::is_sound_playing(m.slider_sound_handle)) return;
  m.slider_sound_handle = fw::play_sound(options_screen_cpp::the_skin().path("root/sounds/slider"));
}

void OptionsScreen::on_enter() {
  // The controls may have changed since the last frame.
  update_ok();
  // With nothing changed, this neither applies nor closes; the popup stays open until something is
  // changed or it is cancelled.
  if (!impl_->ok->is_enabled()) return;
  apply();
  system()->pop_current_screen();
}

// The five options are stored first and applied by one call at the end, so apply_user_options runs
// with the complete new set in place. A new option needs a line here as well as a saved field and
// a term in update_ok.
void OptionsScreen::apply() {
  const Impl& m = *impl_;
  set_music_volume_option(m.music->value_percent());
  set_sound_volume_option(m.sound->value_percent());
  set_full_screen_option(m.full_screen->is_checked());
  set_acceleration_option(m.acceleration->is_checked());
  set_custom_cursor_option(m.custom_cursor->is_checked());
  apply_user_options(m.session->app());
}

// Just the volumes need undoing, because the sliders are the widgets that act before apply. The
// switches are dropped with the screen, their stored options unwritten.
void OptionsScreen::on_escape() {
  fw::set_music_volume(impl_->saved_music);
  fw::set_sfx_volume(impl_->saved_sound);
  system()->pop_current_screen();
}

void OptionsScreen::on_draw(Pax::Graphics* g) {
  Impl& m = *impl_;
  m.title.draw(g);
  m.music_label.draw(g);
  m.sound_label.draw(g);
  m.full_screen_label.draw(g);
  m.acceleration_label.draw(g);
  m.custom_cursor_label.draw(g);
}

// Impl owns the effect, so the caller must not delete it or keep it beyond this screen.
fw::ScreenEffect* OptionsScreen::create_push_effect() { return impl_->push_effect.get(); }

// These accessors hand out references to widgets owned by Impl. They are made in the constructor
// and not replaced afterwards, so a reference holds until the screen is destroyed.
fw::Slidebar& OptionsScreen::music_slider() const { return *impl_->music; }
fw::Slidebar& OptionsScreen::sound_slider() const { return *impl_->sound; }
fw::ImageCheckButton& OptionsScreen::full_screen_button() const { return *impl_->full_screen; }
fw::ImageCheckButton& OptionsScreen::acceleration_button() const { return *impl_->acceleration; }
fw::ImageCheckButton& OptionsScreen::custom_cursor_button() const { return *impl_->custom_cursor; }
fw::StringButton& OptionsScreen::ok_button() const { return *impl_->ok; }
fw::StringButton& OptionsScreen::cancel_button() const { return *impl_->cancel; }
const fw::StringSpot& OptionsScreen::title() const { return impl_->title; }
// Stays -1 until a move of the music slider has needed the sample and it has loaded.
int OptionsScreen::slider_music_id() const { return impl_->slider_music_id; }
int OptionsScreen::slider_sound_handle() const { return impl_->slider_sound_handle; }

}  // namespace lumbrel
}  // namespace corva
