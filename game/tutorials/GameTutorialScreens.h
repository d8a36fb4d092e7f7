#pragma once
// The tutorial screens the levels ask for through the session: install one
// with GameSession::set_tutorial_screens.

#include "game/levels/LevelSession.h"

namespace corva {
namespace lumbrel {

class GameTutorialScreens : public TutorialScreens {
 public:
  // A TutorialSimpleScreen; empty without a session.
  boost::shared_ptr<fw::BasicScreen> simple(GameSession* session, const boost::shared_ptr<Pax::MemoryImage>& picture,
                                            const std::string& text, const math::Point2<int>& point,
                                            const std::string& key, bool flip_horizontal,
                                            bool flip_vertical) override;
  // A TutorialFirstScreen; empty without a session. Throws when the tutorial
  // board cannot be used.
  boost::shared_ptr<fw::BasicScreen> first_screen(GameSession* session) override;
  // A TutorialBouquetsScreen; empty without a session.
  boost::shared_ptr<fw::BasicScreen> bouquets(GameSession* session) override;
};

}  // namespace lumbrel
}  // namespace corva
