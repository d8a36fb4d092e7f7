#include "game/board/FindPairs.h"

#include "game/board/Cell.h"
#include "game/board/GameSound.h"

#include <stdexcept>

namespace corva {
namespace lumbrel {

void FindPairsBoard::resize(int32_t width, int32_t height) {
    spots_.clear();
    width_ = width;
    height_ = height;
    const std::size_t count = (width > 0 && height > 0) ? std::size_t(width) * std::size_t(height) : 0;
    for (std::size_t i = 0; i < count; ++i)
        spots_.push_back(boost::shared_ptr<FindPairsSpot>(new FindPairsSpot));
}

FindPairsSpot* FindPairsBoard::at(int32_t x, int32_t y) const {
    const uint32_t index = static_cast<uint32_t>(x) + static_cast<uint32_t>(y) * static_cast<uint32_t>(width_);
    if (index >= spots_.size())
        throw std::out_of_range(invalid_subscript_text);
    return spots_[index].get();
}

void FindPairsLogic::click(FindPairsSpot* card) {
    if (found_.count(card) || opening_.count(card) || closing_.count(card) || !to_close_.empty())
        return;
    if (first_) {
        if (!opening_.empty())
            return;
        if (card == first_) {
            first_ = nullptr;
            close(card);
            return;
        }
        second_ = card;
    } else {
        first_ = card;
    }
    open(card);
}

void FindPairsLogic::open(FindPairsSpot* card) {
    if (!on_open_)
        return;
    opening_.insert(card);
    on_open_(card);
    play_game_sound("/board/find_pairs/open_spot");
}

void FindPairsLogic::close(FindPairsSpot* card) {
    if (!on_close_)
        return;
    closing_.insert(card);
    on_close_(card);
    play_game_sound("/board/find_pairs/close_spot");
}

void FindPairsLogic::submit(FindPairsSpot* a, FindPairsSpot* b) {
    if (!on_submit_)
        return;
    found_.insert(a);
    found_.insert(b);
    on_submit_(a);
    on_submit_(b);
    play_game_sound("/board/find_pairs/submit_spots");
}

void FindPairsLogic::opened(FindPairsSpot* card) {
    opening_.erase(card);
    card->state = 1;
    if (!first_ || !second_ || !opening_.empty())
        return;
    if (first_->kind == second_->kind) {
        submit(first_, second_);
        ++streak_;
        first_ = second_ = nullptr;
    } else {
        streak_ = 0;
        to_close_.insert(first_);
        to_close_.insert(second_);
        close_timer_ = close_delay_;
    }
}

void FindPairsLogic::update(float dt) {
    if (close_timer_ > 0.0f) {
        close_timer_ -= dt;
        if (close_timer_ <= 0.0f) {
            close_timer_ = 0.0f;
            close(first_);
            close(second_);
        }
    }
}

void FindPairsLogic::closed(FindPairsSpot* card) {
    closing_.erase(card);
    to_close_.erase(card);
    if (card == first_)
        first_ = nullptr;
    if (card == second_)
        second_ = nullptr;
    card->state = 0;
}

bool FindPairsLogic::all_found() const {
    const int64_t cards = int64_t(board_->width()) * int64_t(board_->height());
    return int64_t(found_.size()) == cards;
}

}  // namespace lumbrel
}  // namespace corva
