#include "game/screens/MessageScreen.h"

// Stand-in until the screens are written.
namespace corva {
namespace lumbrel {

struct MessageScreen::Impl {};
MessageScreen::MessageScreen(App&, int, const std::string&, const boost::function<void(ButtonType)>&)
    : fw::BasicScreen(nullptr, "root/message_screen"), impl_(new Impl) {}
MessageScreen::~MessageScreen() { delete impl_; }

struct NewOrContinueGameScreen::Impl {};
NewOrContinueGameScreen::NewOrContinueGameScreen(App&, const boost::function<void(Result)>&)
    : fw::BasicScreen(nullptr, "root/new_or_continue_game"), impl_(new Impl) {}
NewOrContinueGameScreen::~NewOrContinueGameScreen() { delete impl_; }

}  // namespace lumbrel
}  // namespace corva
