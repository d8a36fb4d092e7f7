#include "game/board/FindPairs.h"

#include "game/board/GameSound.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace corva {
namespace lumbrel {
namespace {

TEST(FindPairsBoard, ResizeAndIndexRule) {
    FindPairsBoard board;
    EXPECT_EQ(0, board.width());
    EXPECT_TRUE(board.spots().empty());
    board.resize(3, 2);
    ASSERT_EQ(6u, board.spots().size());
    for (const auto& spot : board.spots()) {
        EXPECT_EQ(8, spot->kind);
        EXPECT_EQ(0, spot->state);
    }
    EXPECT_EQ(board.spots()[5].get(), board.at(2, 1));
    EXPECT_EQ(board.spots()[3].get(), board.at(3, 0));
    try {
        board.at(0, 2);
        ADD_FAILURE() << "no error";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("invalid vector<T> subscript", e.what());
    }
    EXPECT_THROW(board.at(-1, 0), std::out_of_range);
}

// The control's side: records the requests and finishes animations on demand.
struct Control {
    std::vector<std::string> log;
    FindPairsBoard board;
    FindPairsLogic logic{&board};

    Control() {
        board.resize(2, 2);
        const int kinds[] = {0, 1, 0, 1};
        for (int i = 0; i < 4; ++i)
            board.spots()[i]->kind = kinds[i];
        logic.set_on_open([this](FindPairsSpot* s) { log.push_back("open " + name(s)); });
        logic.set_on_close([this](FindPairsSpot* s) { log.push_back("close " + name(s)); });
        logic.set_on_submit([this](FindPairsSpot* s) {
            log.push_back("submit " + name(s) + " streak " + std::to_string(logic.streak()));
        });
        set_game_sound_player([this](const std::string& path) { log.push_back(path); });
    }
    ~Control() { set_game_sound_player(GameSoundPlayer()); }
    FindPairsSpot* card(int i) { return board.spots()[i].get(); }
    std::string name(FindPairsSpot* s) {
        for (int i = 0; i < 4; ++i)
            if (card(i) == s)
                return std::to_string(i);
        return "?";
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

using Log = std::vector<std::string>;

TEST(FindPairsLogic, PairIsFoundWhenTheSecondCardHasOpened) {
    Control c;
    c.logic.click(c.card(0));
    EXPECT_EQ((Log{"open 0", "data/sounds/board/find_pairs/open_spot"}), c.take());
    c.logic.click(c.card(2));  // the first card is still opening
    EXPECT_TRUE(c.take().empty());
    c.logic.opened(c.card(0));
    EXPECT_EQ(1, c.card(0)->state);
    c.logic.click(c.card(2));
    EXPECT_EQ((Log{"open 2", "data/sounds/board/find_pairs/open_spot"}), c.take());
    c.logic.opened(c.card(2));
    EXPECT_EQ((Log{"submit 0 streak 0", "submit 2 streak 0", "data/sounds/board/find_pairs/submit_spots"}), c.take());
    EXPECT_EQ(1, c.logic.streak());
    EXPECT_EQ(nullptr, c.logic.first());
    EXPECT_FALSE(c.logic.all_found());
    c.logic.click(c.card(0));  // found cards ignore clicks
    EXPECT_TRUE(c.take().empty());

    c.logic.click(c.card(1));
    c.logic.opened(c.card(1));
    c.logic.click(c.card(3));
    c.logic.opened(c.card(3));
    EXPECT_EQ(2, c.logic.streak());
    EXPECT_TRUE(c.logic.all_found());
}

TEST(FindPairsLogic, ClickingTheOpenFirstCardClosesIt) {
    Control c;
    c.logic.click(c.card(1));
    c.logic.opened(c.card(1));
    c.take();
    c.logic.click(c.card(1));
    EXPECT_EQ((Log{"close 1", "data/sounds/board/find_pairs/close_spot"}), c.take());
    EXPECT_EQ(nullptr, c.logic.first());
    c.logic.click(c.card(1));  // still closing
    EXPECT_TRUE(c.take().empty());
    c.logic.closed(c.card(1));
    EXPECT_EQ(0, c.card(1)->state);
    c.logic.click(c.card(0));  // a new move
    EXPECT_EQ(c.card(0), c.logic.first());
}

TEST(FindPairsLogic, UnequalPairClosesAfterHalfASecond) {
    Control c;
    // One pair first, to see the streak drop.
    c.logic.click(c.card(0));
    c.logic.opened(c.card(0));
    c.logic.click(c.card(2));
    c.logic.opened(c.card(2));
    EXPECT_EQ(1, c.logic.streak());
    c.take();

    c.logic.click(c.card(1));
    c.logic.opened(c.card(1));
    c.board.spots()[3]->kind = 5;
    c.logic.click(c.card(3));
    c.logic.opened(c.card(3));
    c.take();
    EXPECT_EQ(0, c.logic.streak());
    EXPECT_FLOAT_EQ(0.5f, c.logic.close_timer());

    struct Step {
        float dt;
        Log expected;
    };
    const Step steps[] = {
        {0.2f, {}},
        {0.2f, {}},
        {0.2f, {"close 1", "data/sounds/board/find_pairs/close_spot", "close 3", "data/sounds/board/find_pairs/close_spot"}},
        {0.2f, {}},
    };
    for (const Step& s : steps) {
        c.logic.click(c.card(1));  // clicks are ignored while the pair waits or closes
        c.logic.update(s.dt);
        EXPECT_EQ(s.expected, c.take());
    }
    EXPECT_FLOAT_EQ(0.0f, c.logic.close_timer());
    c.logic.closed(c.card(1));
    c.logic.click(c.card(1));
    EXPECT_TRUE(c.take().empty());  // the other card is still closing
    c.logic.closed(c.card(3));
    EXPECT_EQ(nullptr, c.logic.first());
    EXPECT_EQ(nullptr, c.logic.second());
    c.logic.click(c.card(1));
    EXPECT_EQ((Log{"open 1", "data/sounds/board/find_pairs/open_spot"}), c.take());
}

TEST(FindPairsLogic, MissingCallbacksDoNothing) {
    FindPairsBoard board;
    board.resize(2, 1);
    FindPairsLogic logic(&board);
    std::vector<std::string> sounds;
    set_game_sound_player([&](const std::string& p) { sounds.push_back(p); });
    logic.click(board.at(0, 0));
    EXPECT_EQ(board.at(0, 0), logic.first());
    EXPECT_TRUE(sounds.empty());
    set_game_sound_player(GameSoundPlayer());
}

}  // namespace
}  // namespace lumbrel
}  // namespace corva
