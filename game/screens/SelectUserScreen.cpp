#include "game/screens/SelectUserScreen.h"

// Stand-in until the screens are written.
namespace corva {
namespace lumbrel {

struct SelectUserScreen::Impl {};
SelectUserScreen::SelectUserScreen(GameSession&, bool)
    : fw::BasicScreen(nullptr, "root/select_user"), impl_(new Impl) {}
SelectUserScreen::~SelectUserScreen() { delete impl_; }

struct NewUserScreen::Impl {};
NewUserScreen::NewUserScreen(fw::ScreenSystem*, GameSession*, bool)
    : fw::BasicScreen(nullptr, "root/new_user"), impl_(new Impl) {}
NewUserScreen::~NewUserScreen() { delete impl_; }

}  // namespace lumbrel
}  // namespace corva
