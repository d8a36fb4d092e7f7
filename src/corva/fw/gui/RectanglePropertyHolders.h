#pragma once
// Property holders of things that occupy a rectangle on the screen: they own the "position" and
// "dimensions" properties of their path and bind them to a live spot or control.

#include "corva/fw/properties/FwPropertyHolder.h"

#include <string>

namespace corva {
namespace fw {

class BasicSpot;
class Control;

class RectanglePropertyHolderBase : public FwPropertyHolder {
public:
    using FwPropertyHolder::FwPropertyHolder;
    virtual math::Point2<int> position() = 0;
    virtual math::Dimensions2<int> dimensions() = 0;
    virtual void set_position(const math::Point2<int>& p) = 0;
    virtual void set_dimensions(const math::Dimensions2<int>& d) = 0;
    virtual math::Point2<int> screen_position() = 0;
    virtual bool is_visible() = 0;
};

class RectanglePropertyHolder : public RectanglePropertyHolderBase {
public:
    // Defaults (0, 0) and (50, 50); explicit dimensions below 1 become 50 per component.
    RectanglePropertyHolder(const std::string& path, bool common);
    RectanglePropertyHolder(const std::string& path, const math::Point2<int>& position,
                            const math::Dimensions2<int>& dimensions, bool common);
    RectanglePropertyHolder(const std::string& path, const std::string& manager_id);
    RectanglePropertyHolder(const std::string& path, const math::Point2<int>& position,
                            const math::Dimensions2<int>& dimensions,
                            const std::string& manager_id);
    // A literal id must not turn into the scope flag.
    RectanglePropertyHolder(const std::string& path, const char* manager_id)
        : RectanglePropertyHolder(path, std::string(manager_id ? manager_id : ""))
    {
    }
    ~RectanglePropertyHolder() override;

    math::Point2<int> position() override;
    math::Dimensions2<int> dimensions() override;
    void set_position(const math::Point2<int>& p) override;
    void set_dimensions(const math::Dimensions2<int>& d) override;
    math::Point2<int> screen_position() override;
    bool is_visible() override;

private:
    void init(const math::Point2<int>& position, const math::Dimensions2<int>& dimensions);
    bool registered_ = false;
};

class PropertySpotHolder : public RectanglePropertyHolder {
public:
    // The spot takes the stored values, or (0, 0) and (50, 50) on a fresh path; with
    // `without_dimensions` its size is left alone.
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       bool without_dimensions = false, bool common = false);
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       const std::string& manager_id, bool without_dimensions = false);
    PropertySpotHolder(BasicSpot* spot, Control* control, const std::string& path,
                       const math::Point2<int>& position, const math::Dimensions2<int>& dimensions,
                       const std::string& manager_id, bool without_dimensions = false);

    math::Point2<int> screen_position() override;
    bool is_visible() override;

private:
    void bind(bool without_dimensions);
    BasicSpot* spot_;
    Control* control_;
};

class PropertyControlHolder : public RectanglePropertyHolder {
public:
    // A control on a fresh path keeps its geometry (a size component below 1 becomes 50).
    PropertyControlHolder(Control* control, const std::string& path, bool common = false);
    PropertyControlHolder(Control* control, const std::string& path,
                          const std::string& manager_id);
    PropertyControlHolder(Control* control, const std::string& path,
                          const math::Point2<int>& position, const math::Dimensions2<int>& dimensions,
                          bool common = false);
    PropertyControlHolder(Control* control, const std::string& path,
                          const math::Point2<int>& position, const math::Dimensions2<int>& dimensions,
                          const std::string& manager_id);

    math::Point2<int> screen_position() override;
    bool is_visible() override;

private:
    Control* control_;
};

class ControlPropertyHolder : public RectanglePropertyHolder {
public:
    ControlPropertyHolder(Control* control, const std::string& path);
    ControlPropertyHolder(Control* control, const std::string& path, const std::string& manager_id);

    // The control's current size.
    math::Dimensions2<int> dimensions() override;
    math::Point2<int> screen_position() override;
    bool is_visible() override;

private:
    Control* control_;
};

// Binds "position" and "dimensions" of a holder to the setters of a control.
void bind_control_geometry(FwPropertyHolder& holder, Control* control);

} // namespace fw
} // namespace corva
