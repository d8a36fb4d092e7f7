#pragma once
// The options popup: music and sound volume, full screen, acceleration and
// custom cursors.

#include "corva/fw/gui/BasicScreen.h"

namespace corva {
namespace fw {
class ImageCheckButton;
class Slidebar;
class StringButton;
class StringSpot;
}  // namespace fw
namespace lumbrel {

class GameSession;

class OptionsScreen : public fw::BasicScreen {
 public:
  explicit OptionsScreen(GameSession& session);
  ~OptionsScreen() override;

  // Cancel: puts the volumes back as they were when the screen opened.
  void on_escape() override;
  // Ok: stores the controls' values in the user settings and applies them;
  // nothing while nothing differs from the opening values.
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

  // The sliders' change handlers: the volume changes at once and a sample
  // lets the player hear it.
  void on_music_slider(int percent);
  void on_sound_slider(int percent);

  fw::Slidebar& music_slider() const;
  fw::Slidebar& sound_slider() const;
  fw::ImageCheckButton& full_screen_button() const;
  fw::ImageCheckButton& acceleration_button() const;
  fw::ImageCheckButton& custom_cursor_button() const;
  fw::StringButton& ok_button() const;
  fw::StringButton& cancel_button() const;
  // The title over the popup, as laid out.
  const fw::StringSpot& title() const;
  // The song id of the music slider's sample (-1 before it loaded) and the
  // play handle of the sound slider's last sample (-1 before the first).
  int slider_music_id() const;
  int slider_sound_handle() const;

 protected:
  void on_calculate() override;

 private:
  // The ok button is enabled exactly when a control differs from the values
  // the screen opened with.
  void update_ok();
  void apply();

  struct Impl;
  Impl* impl_;
};

}  // namespace lumbrel
}  // namespace corva
