#pragma once
// A frame host for screens that take their step from the application: a headless application
// object with a fixed frame time and an 800x600 design area, a group resource manager as its typed
// resource manager (images from files, 3D animations made in memory for the files that exist), and
// the GUI screen system over a widget manager of a fake host.

#include "tests/framework/widgets/WidgetTestSupport.h"

#include "animation/Interpolator.h"
#include "animation/a3d/Animation.h"
#include "animation/a3d/ResourceA3d.h"
#include "corva/Log.h"
#include "corva/RefPtr.h"
#include "corva/fw/gui/ScreenSystem.h"
#include "framework/app/PaxAppBase.h"
#include "framework/graphics/ImageResources.h"
#include "framework/widgets/WidgetManager.h"
#include "platform/window/Headless.h"
#include "resources/GroupResourceManager.h"

#include <boost/make_shared.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace frame_host {

// An animation of one object whose only track runs from 0 to `seconds`.
inline corva::fw::a3d::AnimationPtr timed_animation(float seconds)
{
    namespace a3d = corva::fw::a3d;
    auto animation = boost::make_shared<a3d::Animation>();
    auto object = boost::make_shared<a3d::Object>();
    object->kind = 0;
    object->name = "timed";
    corva::RefPtr<corva::g::LinearVectorTrack> move(new corva::g::LinearVectorTrack);
    move->add_key(corva::math::Vector3<float>(0, 0, 0), 0);
    move->add_key(corva::math::Vector3<float>(10, 0, 0), seconds);
    object->transformation.position_track = move;
    object->transformation.set_start(0.0f);
    object->transformation.set_end(seconds);
    animation->objects.push_back(object);
    return animation;
}

// Every file on disk "loads" as an animation of the given length; a missing file leaves the
// resource empty, as the file loader does.
class TimedA3dLoader : public corva::resources::ResourceLoader {
public:
    explicit TimedA3dLoader(float seconds_) : seconds(seconds_) {}
    std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& options) override
    {
        auto resource = std::make_shared<corva::fw::ResourceA3d>(path, options);
        if (std::filesystem::is_regular_file(path))
            resource->animation() = timed_animation(seconds);
        return resource;
    }
    float seconds;
};

class FrameHost {
public:
    explicit FrameHost(int frame_ms, float animation_seconds = 1.0f)
    {
        platform::set_window_system(&ws);
        app.reset(new Pax::PaxAppBase);
        app->mFrameTime = frame_ms;
        app->mWidth = 800;
        app->mHeight = 600;
        resources.register_loader(Pax::ResourceImage::TypeName, std::make_shared<Pax::ResourceImageLoader>());
        resources.register_loader(corva::fw::a3d_animation_type(),
                                  std::make_shared<TimedA3dLoader>(animation_seconds));
        app->mTypedResourceManager = &resources;
        system.reset(new corva::fw::ScreenSystem(&manager, nullptr));
    }
    ~FrameHost()
    {
        system->clear();
        system.reset();
        app->mTypedResourceManager = nullptr;
        app.reset();
        platform::set_window_system(nullptr);
    }

    void frame() { system->calculate(); }

    platform::HeadlessWindowSystem ws;
    std::unique_ptr<Pax::PaxAppBase> app;
    corva::resources::GroupResourceManager resources;
    widget_test::FakeHost host;
    Pax::WidgetManager manager{&host};
    std::unique_ptr<corva::fw::ScreenSystem> system;
};

// The text the process log gained since the mark was made.
class LogMark {
public:
    LogMark() : size_(read().size()) {}
    std::string text() const
    {
        const std::string all = read();
        return all.size() >= size_ ? all.substr(size_) : all;
    }

private:
    static std::string read()
    {
        corva::log_stream().flush();
        std::ifstream in(corva::log_file_name(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::size_t size_;
};

} // namespace frame_host
