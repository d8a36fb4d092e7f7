#include "game/app/App.h"

#include "corva/Lookups.h"
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "corva/fw/ConfigStore.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/UserPath.h"
#include "corva/fw/app/MusicPlayer.h"
#include "corva/fw/app/WebStatistics.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "corva/fw/gui/Skin.h"
#include "framework/graphics/MemoryImage.h"
#include "game/state/GamePaths.h"
#include "game/state/StateFiles.h"
#include "platform/Files.h"
#include "platform/window/Window.h"

namespace corva {
namespace lumbrel {

namespace {

const char* const kCompany = "Corvanta71";
const char* const kProduct = "Lumbrel2";
const char* const kVersion = "1.004";

uint32_t tick_ms() { return platform::window_system().time_ms(); }

// Whole milliseconds of a stored play time in seconds, rounded; a missing,
// negative or unreadable value gives 0, a huge one the largest count, which
// leaves room for the run's own time to be added without wrapping over.
uint64_t stored_play_ms(float seconds) {
  const uint64_t largest = UINT64_MAX / 2;
  if (!(seconds > 0.0f)) return 0;
  const double ms = static_cast<double>(seconds) * 1000.0 + 0.5;
  if (!(ms < static_cast<double>(largest))) return largest;
  return static_cast<uint64_t>(ms);
}

// A skin image as the framework's cursor takes it: the memory image it is,
// kept alive by the skin's own pointer; empty for anything else.
Pax::SharedImagePtr cursor_image(const fw::Skin::ImagePtr& image) {
  Pax::MemoryImage* memory = dynamic_cast<Pax::MemoryImage*>(image.get());
  if (!memory) return Pax::SharedImagePtr();
  fw::Skin::ImagePtr keep = image;
  return Pax::SharedImagePtr(memory, [keep](Pax::MemoryImage*) mutable { keep.reset(); });
}

}  // namespace

struct App::Impl {
  // Made with the App; made again over the music interface once Init has
  // created it (the player keeps the interface it was made with).
  std::unique_ptr<fw::MusicPlayer> music{new fw::MusicPlayer};
  boost::function<void()> lost_focus;
  // Milliseconds of play over every run. Held in 64 bits: the tick counter
  // wraps after 49.7 days, the total must not.
  uint64_t play_ms = 0;
  uint32_t last_tick = 0;

  void update_play_time() {
    const uint32_t now = tick_ms();
    // Unsigned: a wrap of the tick counter between two calls counts right.
    play_ms += static_cast<uint32_t>(now - last_tick);
    last_tick = now;
  }
};

std::string player_data_folder() {
  const std::string base = platform::app_data_folder();
  if (base.empty()) return base;
  const std::string folder = base + "/" + kCompany + "/" + kProduct;
  // Every missing folder on the way is made.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (!platform::is_directory(part.c_str()) && !platform::make_directory(part.c_str())) return std::string();
  }
  return folder;
}

App::App() : impl_(new Impl) {
  impl_->last_tick = tick_ms();
  mCompanyName = kCompany;
  mProductName = kProduct;
  mProductVersion = kVersion;
  mTitle = L"Lumbrel Tales: Wisp Journey";
  mRegKey = mCompanyName + "\\" + mProductName;
  mFractionalUpdates = true;
}

App::~App() {
  fw::WebStatistics::instance().finish();
  impl_->update_play_time();
  fw::ConfigStore::user().set_float(fw::config_elapsed_time().key(),
                                    static_cast<float>(static_cast<double>(impl_->play_ms) / 1000.0));
  impl_->lost_focus.clear();
  impl_->music.reset();
  delete impl_;
}

void App::Init() {
  fw::App::Init();
  if (mMusicInterface) impl_->music.reset(new fw::MusicPlayer(mMusicInterface));
  impl_->play_ms = stored_play_ms(fw::config_elapsed_time().read(0.0f));
}

bool App::UpdateApp() {
  fw::WebStatistics::instance().update();
  impl_->music->update();
  return fw::App::UpdateApp();
}

void App::UpdateFrames() {
  fw::App::UpdateFrames();
  // A save that failed in the frame is told now that the screens' changes of
  // the frame are in place: shown in the middle of a screen's step, its
  // notice would be closed or covered by the change that screen makes next.
  try {
    tell_untold_save_failure();
  } catch (const std::exception& error) {
    report_state_failure("The notice of a failed save could not be shown", error.what());
  }
}

void App::OnLostFocus() {
  fw::App::OnLostFocus();
  if (impl_->lost_focus) impl_->lost_focus();
}

void App::start_web_statistics() {
  fw::WebStatistics& statistics = fw::WebStatistics::instance();
  // Off unless the settings name a service.
  statistics.set_url(fw::config_statistics_url());
  statistics.set_publisher(publisher());
  statistics.set_title(kProduct);
  statistics.set_version(kVersion);
  statistics.set_language(fw::Skin::language());
  statistics.start(fw::user_path("ws.dat"));
}

bool App::quit_requested() {
  screens::ScreenSystem* system = screen_system();
  return system && system->empty() && system->no_pending_commands();
}

screens::ScreenSystem* App::create_screen_system() {
  return new fw::ScreenSystem(mWidgetManager, fw_resource_manager());
}

void App::settings_not_saved(const std::string& file, const std::string& reason) {
  report_save_failure(SavedData::settings, "The settings were not saved to " + file, reason);
}

fw::MusicPlayer& App::music_player() { return *impl_->music; }

void App::set_lost_focus_handler(const boost::function<void()>& handler) { impl_->lost_focus = handler; }

float App::play_time() {
  impl_->update_play_time();
  return static_cast<float>(static_cast<double>(impl_->play_ms) / 1000.0);
}

void App::apply_cursor_option() {
  try {
    const bool custom = custom_cursor_option();
    if (custom) {
      // Empty pictures while the resources are not loaded yet; the loading
      // screen calls this again once they are.
      fw::Skin* skin = fw::skin();
      QuietLookups not_yet_loaded;
      const Pax::SharedImagePtr pointer = skin ? cursor_image(skin->find_image("cursor/pointer")) : nullptr;
      const Pax::SharedImagePtr hand = skin ? cursor_image(skin->find_image("cursor/hand")) : nullptr;
      SetCursorImage(0, pointer);
      SetCursorImage(1, hand);
      SetCursorImage(2, hand);
      SetCursorKind(0);
    }
    EnableCustomCursors(custom);
  } catch (...) {
    // What was installed before the failure stays.
  }
}

}  // namespace lumbrel
}  // namespace corva
