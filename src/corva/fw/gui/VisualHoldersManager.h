#pragma once
// The visual holders overlay: the developer tool that frames the rectangle property holders of
// what is shown. This is its registry of holders and its switches; drawing and input come with
// the rest of the overlay.

#include <boost/shared_ptr.hpp>

#include <list>
#include <memory>

namespace corva {
namespace fw {

class RectanglePropertyHolderBase;

class FwVisualHoldersManager {
public:
    class Impl;

    // A hidden overlay with no holders.
    static boost::shared_ptr<FwVisualHoldersManager> create();
    // The published overlay; null when the overlay is not in use.
    static FwVisualHoldersManager* instance();
    static void set_instance(FwVisualHoldersManager* overlay);
    // An overlay is published and on.
    static bool is_enabled();

    ~FwVisualHoldersManager();
    FwVisualHoldersManager(const FwVisualHoldersManager&) = delete;
    FwVisualHoldersManager& operator=(const FwVisualHoldersManager&) = delete;

    bool is_on() const;
    // Switches the overlay on and off.
    void show();
    void hide();
    // Appends the holder, moving an earlier entry of it to the end.
    void register_holder(RectanglePropertyHolderBase* holder);
    // Forgets the holder everywhere; nothing when it is not registered.
    void unregister_holder(RectanglePropertyHolderBase* holder);
    const std::list<RectanglePropertyHolderBase*>& holders() const;
    RectanglePropertyHolderBase* hovered() const;
    RectanglePropertyHolderBase* grabbed() const;

private:
    FwVisualHoldersManager();
    std::unique_ptr<Impl> impl_;
};

} // namespace fw
} // namespace corva
