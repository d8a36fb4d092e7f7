#pragma once
// One dialogue page of a talk location: a picture and either one text or a
// row of phrases stepped through with two arrow buttons. Once the last
// phrase is reached the closing button shows, and the page counts as read
// in the map's registry, so a later visit shows the closing button at once.
// Hint balloons point at the arrow buttons while the player waits on the page
// on top.

#include <boost/shared_ptr.hpp>

#include <map>
#include <memory>
#include <set>
#include <string>

#include "corva/fw/gui/BasicScreen.h"
#include "corva/fw/gui/ImageButtons.h"
#include "corva/fw/gui/ImageSpot.h"
#include "corva/fw/gui/StringButton.h"
#include "corva/fw/gui/TextSpot.h"
#include "game/screens/PushEffects.h"

namespace corva {
namespace fw {
class Control;
class FwPropertyHolder;
class PropertyControlHolder;
}  // namespace fw
namespace lumbrel {

class BaloonTimeDelayShower;
class GameSession;

class StartLocationScreen : public fw::BasicScreen {
 public:
  // Per location, the pages read to their last phrase (the map's registry).
  typedef std::map<std::string, std::set<int>> SeenPages;

  // The page of the location; the seen pages belong to the caller and
  // outlive the screen (null keeps no record). In choice mode the page ends
  // with accept and decline instead of OK.
  StartLocationScreen(GameSession& session, const std::string& location, int page, SeenPages* seen_pages,
                      bool choice_mode);
  ~StartLocationScreen() override;

  // Shows the current page and phrase again.
  void show_page();
  void next_phrase();
  void prev_phrase();
  // Starts the location's level of the page, then closes.
  void accept();
  // The balloons over the arrow buttons; the first records "dialog_page".
  boost::shared_ptr<fw::Control> make_next_hint();
  boost::shared_ptr<fw::Control> make_prev_hint();
  // True when the location's entry holds the page.
  static bool page_seen(const SeenPages* seen_pages, const std::string& location, int page);

  int phrase() const { return phrase_; }
  const fw::ImageSpot& picture() const { return picture_; }
  const fw::TextSpot& text() const { return text_; }
  fw::StringButton& accept_button() { return accept_button_; }
  fw::StringButton& decline_button() { return decline_button_; }
  fw::StringButton& ok_button() { return ok_button_; }
  fw::ImagePushButton& prev_button() { return prev_button_; }
  fw::ImagePushButton& next_button() { return next_button_; }
  BaloonTimeDelayShower* next_hint() const { return next_hint_.get(); }
  BaloonTimeDelayShower* prev_hint() const { return prev_hint_.get(); }

  void on_calculate() override;
  void on_deactivate() override;
  void on_escape() override;
  void on_enter() override;
  void on_draw(Pax::Graphics* g) override;
  fw::ScreenEffect* create_push_effect() override;

 private:
  void close_screen();
  // Accept and decline in choice mode, OK otherwise.
  void show_buttons();
  boost::shared_ptr<fw::Control> make_hint(fw::ImagePushButton& button, const std::string& text_path);
  // The dialogue key of the page: S/L/pP/@name.
  std::string page_key(const std::string& name) const;

  GameSession& session_;
  SeenPages* seen_pages_;
  std::string location_;
  int page_;
  int phrase_ = 0;
  bool choice_mode_;
  float frame_time_ = 0.0f;
  fw::ImageSpot picture_;
  fw::TextSpot text_;
  fw::StringButton accept_button_;
  fw::StringButton decline_button_;
  fw::StringButton ok_button_;
  fw::ImagePushButton prev_button_;
  fw::ImagePushButton next_button_;
  ArriveOutsidePushScreenEffect push_effect_;
  boost::shared_ptr<BaloonTimeDelayShower> next_hint_;
  boost::shared_ptr<BaloonTimeDelayShower> prev_hint_;
  std::unique_ptr<fw::FwPropertyHolder> holder_;
  std::unique_ptr<fw::PropertyControlHolder> prev_holder_;
  std::unique_ptr<fw::PropertyControlHolder> next_holder_;
};

}  // namespace lumbrel
}  // namespace corva
