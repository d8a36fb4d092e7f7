// Typed resources: the manager's loaders, image and font resources that
// reload when their files change, and reloads handed to the main thread.

#include <gtest/gtest.h>

#include <thread>

#include "FontsTestSupport.h"
#include "framework/fonts/ImageFont.h"
#include "framework/graphics/MainThread.h"

namespace resource_test_cases {

using fontstest::TestHost;

namespace {

// Logs each call as "path|options" and returns a new Resource every time, so a test can tell a
// repeated load from one answered out of a cache.
struct CountingLoader : corva::resources::ResourceLoader {
  std::shared_ptr<corva::resources::Resource> load(const std::string& path, const std::string& options) override {
    calls.push_back(path + "|" + options);
    return std::make_shared<corva::resources::Resource>(path, options);
  }
  std::vector<std::string> calls;
};

// Writes a 4 x 2 PNG of one colour.
void write_image(const std::string& path, uint32_t colour) {
  auto bits = fontstest::solid(4, 2, colour);
  // A failed ASSERT in a helper returns from the helper alone; the calling test carries on with
  // the failure recorded.
  ASSERT_TRUE(fontstest::write_png(path, bits.data(), 4, 2));
}

}  // namespace

TEST(TypedResources, LoadersByExactTypeName) {
  corva::resources::ResourceManager manager;
  auto first = std::make_shared<CountingLoader>();
  auto second = std::make_shared<CountingLoader>();
  std::weak_ptr<CountingLoader> gone = first;
  manager.register_loader("pax::image", first);
  manager.register_loader("pax::image", second);
  // The local pointer has to go before the check, or the weak pointer would stay alive whatever
  // the manager did. Expiry then shows that the second registration under the same name made the
  // manager drop the first loader.
  first.reset();
  EXPECT_TRUE(gone.expired());
  auto made = manager.load("pax::image", "a/b.png", "opt");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->path(), "a/b.png");
  EXPECT_EQ(second->calls, std::vector<std::string>{"a/b.png|opt"});
  // No cache: each load makes a new resource.
  EXPECT_NE(manager.load("pax::image", "a/b.png", "opt"), made);
  try {
    // Type names match by case. What is thrown is a plain std::string, so a handler for
    // std::exception would not catch it.
    manager.load("PAX::IMAGE", "a/b.png", "");
    FAIL() << "no throw";
  } catch (const std::string& text) {
    EXPECT_EQ(text, "no loader for typePAX::IMAGE");
  }
  // Two good loads made two calls; the unknown type reached no loader.
  EXPECT_EQ(second->calls.size(), 2u);
}

TEST(TypedResources, ChangeCallbacksRunInKeyOrder) {
  corva::resources::Resource resource("p", "");
  std::string order;
  // Key 2 goes in before key 1, so running in insertion order would give "ba".
  resource.change_callbacks[2] = [&] { order += "b"; };
  resource.change_callbacks[1] = [&] { order += "a"; };
  resource.notify_changed();
  EXPECT_EQ(order, "ab");
  // An empty function is called like the others and throws. To take a callback away, erase its key
  // rather than assign nullptr.
  resource.change_callbacks[3] = nullptr;
  EXPECT_THROW(resource.notify_changed(), std::bad_function_call);
}

TEST(ImageResources, TouchedFileReloadsOnce) {
  TestHost host;
  TempFolder dir;
  const std::string path = dir.file("pic.png");
  write_image(path, 0xFF102030);
  auto resource = std::make_shared<Pax::ResourceImage>(path, "");
  ASSERT_FALSE(resource->is_empty());
  // With no holder but the resource itself, the image counts as unused; the copy taken further
  // down turns this to true.
  EXPECT_FALSE(resource->is_in_use());
  int changes = 0;
  resource->change_callbacks[0] = [&] { ++changes; };
  // The file has not changed since the load, so polling must not fire the callbacks.
  resource->on_reload();
  EXPECT_EQ(changes, 0);
  write_image(path, 0xFF405060);
  fontstest::touch_later(path, 5);
  // The first call has to remember the file state it saw, or the second would reload again and
  // count two changes.
  resource->on_reload();
  resource->on_reload();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(resource->mImage->GetBits()[0], 0xFF405060u);
  // Still the same image object; a holder outside makes it in use.
  auto held = resource->mImage;
  EXPECT_TRUE(resource->is_in_use());
  // A reload that cannot decode clears the image.
  dir.write("pic.png", "not a picture");
  // The step is larger than the earlier 5, so the file differs from the state the last reload
  // recorded.
  fontstest::touch_later(path, 10);
  resource->on_reload();
  // The callbacks run even though decoding failed, so a listener must cope with a cleared image.
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(held->GetBits()[0], 0u);
}

TEST(ImageResources, AlphaCompanionChangeReloads) {
  TestHost host;
  TempFolder dir;
  write_image(dir.file("pic.png"), 0xFF102030);
  write_image(dir.file("pic_.png"), 0xFF000080);
  // The path has no extension: the load finds pic.png and, beside it, the companion with the
  // trailing underscore.
  auto resource = std::make_shared<Pax::ResourceImage>(dir.file("pic"), "");
  ASSERT_FALSE(resource->is_empty());
  ASSERT_FALSE(resource->mAlphaWatch.mPath.empty()) << "no alpha companion found";
  int changes = 0;
  resource->change_callbacks[0] = [&] { ++changes; };
  // Touching the companion alone is enough; pic.png keeps its time and its pixels.
  fontstest::touch_later(resource->mAlphaWatch.mPath, 5);
  resource->on_reload();
  EXPECT_EQ(changes, 1);
}

TEST(ImageResources, ChangeSeenElsewhereWaitsForTheMainThread) {
  TestHost host;
  TempFolder dir;
  const std::string path = dir.file("pic.png");
  write_image(path, 0xFF102030);
  auto resource = std::make_shared<Pax::ResourceImage>(path, "");
  int changes = 0;
  resource->change_callbacks[0] = [&] { ++changes; };
  // Makes this thread the main one before the poller starts, so that on_reload on the other thread
  // queues the work instead of doing it there.
  Pax::SetMainThread();
  write_image(path, 0xFF405060);
  fontstest::touch_later(path, 5);
  std::thread poller([&] { resource->on_reload(); });
  // Joining first means the checks below cannot race with the poller.
  poller.join();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(resource->mImage->GetBits()[0], 0xFF102030u);
  EXPECT_EQ(Pax::RunMainThreadTasks(), 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(resource->mImage->GetBits()[0], 0xFF405060u);
  // A queued reload of a resource that is gone does nothing.
  fontstest::touch_later(path, 10);
  std::thread again([&] { resource->on_reload(); });
  again.join();
  resource.reset();
  // The task still counts as run although its resource has been destroyed.
  EXPECT_EQ(Pax::RunMainThreadTasks(), 1);
  // The setting outlives the test's locals, so it is cleared for the tests that follow.
  Pax::ClearMainThread();
}

TEST(ImageResources, LinkBackedImageNeverReloads) {
  TestHost host;
  TempFolder dir;
  auto bits = fontstest::solid(8, 8, 0xFF00FF00);
  ASSERT_TRUE(fontstest::write_png(dir.file("sheet.png"), bits.data(), 8, 8));
  dir.write("icon.ilnk", "rect=2,2,4,4\ntexture=sheet.png\n");
  // An ordinary picture with the requested name lies next to the link. The parent texture checked
  // below shows that the link was taken.
  write_image(dir.file("icon.png"), 0xFF0000FF);
  auto resource = std::make_shared<Pax::ResourceImage>(dir.file("icon.png"), "");
  ASSERT_TRUE(resource->mImage);
  EXPECT_TRUE(resource->mImage->mParentTexture);
  int changes = 0;
  resource->change_callbacks[0] = [&] { ++changes; };
  fontstest::touch_later(dir.file("icon.png"), 5);
  fontstest::touch_later(dir.file("sheet.png"), 5);
  resource->on_reload();
  // A direct Reload is refused as well, not just the polled one.
  resource->Reload();
  EXPECT_EQ(changes, 0);
}

TEST(ImageResources, PurgeSettingAtLoad) {
  TestHost host;
  TempFolder dir;
  write_image(dir.file("pic.png"), 0xFF102030);
  for (bool purge : {true, false}) {
    // The host's setting is read while the resource loads, so it must be set before the
    // constructor runs.
    host.mPurge = purge;
    Pax::ResourceImage resource(dir.file("pic.png"), "");
    ASSERT_TRUE(resource.mImage);
    EXPECT_EQ(resource.mImage->mBits == nullptr, purge);
    EXPECT_EQ(resource.mImage->mPurgeBits != 0, purge);
  }
  Pax::ResourceImage missing(dir.file("none.png"), "");
  EXPECT_TRUE(missing.is_empty());
  // A resource without an image reports itself in use, unlike a loaded one that nobody else holds.
  EXPECT_TRUE(missing.is_in_use());
  EXPECT_EQ(missing.memory_size(), 0);
}

TEST(FontResources, DescriptorChangeReloadsTheSameFont) {
  TestHost host;
  TempFolder dir;
  const std::string image = fontstest::test_font_image();
  // The text stops inside the width list, so each write below supplies just the width of 'A' and
  // the closing bracket.
  const std::string body = "CreateLayer L;\nLayerSetImage L '" + image +
                           "';\nLayerSetImageMap L ('A') ((264, 0, 8, 12));\nLayerSetCharWidths L ('A') (";
  dir.write("f.txt", body + "8);\n");
  auto resource = std::make_shared<Pax::ResourceFont>(dir.file("f.txt"), "");
  ASSERT_TRUE(resource->mFont);
  // This pointer is taken before the reload. Its width going from 2 x 8 = 16 to 2 x 5 = 10 shows
  // that the font is refilled in place, so holders need not fetch it again.
  std::shared_ptr<Pax::Font> font = resource->mFont;
  EXPECT_EQ(font->StringWidth(L"AA"), 16);
  int changes = 0;
  resource->change_callbacks[0] = [&] { ++changes; };
  dir.write("f.txt", body + "5);\n");
  fontstest::touch_later(dir.file("f.txt"), 5);
  resource->on_reload();
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font->StringWidth(L"AA"), 10);
  EXPECT_TRUE(resource->is_in_use());
  EXPECT_TRUE(Pax::ResourceFont(dir.file("none.txt"), "").is_empty());
  EXPECT_EQ(Pax::GetResourceFont(dir.file("f.txt"))->StringWidth(L"A"), 5);
}

}  // namespace resource_test_cases
