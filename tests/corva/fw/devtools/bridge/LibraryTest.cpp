// Loading shared libraries: only by absolute path.

#include "platform/Library.h"

#include "tests/corva/fw/devtools/bridge/stub/StubControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Each row drives the same loader through a path that either may or may not open. The first four
// rows name no absolute path, the fifth is absolute but has no file behind it, and just the last
// one opens.
TEST(Library, OnlyAbsolutePathsAreOpened) {
  const std::string stub = STUB_LIBRARY_PATH;
  const std::string folder = stub.substr(0, stub.rfind('/'));
  struct Case {
    const char* what;
    std::string path;
    bool opens;
  } cases[] = {
      {"bare name", "libproperty_wnd.so", false},
      {"relative to the current folder", "./libproperty_wnd.so", false},
      {"relative path", "bridge/libproperty_wnd.so", false},
      {"empty", "", false},
      {"absolute path of a missing file", folder + "/libmissing_library.so", false},
      {"absolute path of the library", stub, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::SharedLibrary library;
    // One flag decides all four results: a refused open must also leave an error text and find no
    // export, so symbol() has to be callable on a library that is not open.
    EXPECT_EQ(library.open(c.path), c.opens);
    EXPECT_EQ(library.is_open(), c.opens);
    EXPECT_EQ(library.error().empty(), c.opens);
    EXPECT_EQ(library.symbol("property_wnd_interface") != nullptr, c.opens);
    EXPECT_EQ(library.symbol("no_such_export"), nullptr);
  }
}

TEST(Library, ClosingLetsTheLibraryGo) {
  platform::SharedLibrary library;
  ASSERT_TRUE(library.open(STUB_LIBRARY_PATH));
  // RTLD_NOLOAD loads nothing and gives a handle just when the library is already in the process.
  // That handle counts as one more reference, so it must be closed again or close() below could
  // not unload the library.
  void* held = dlopen(STUB_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(held, nullptr);
  if (held) dlclose(held);
  library.close();
  EXPECT_FALSE(library.is_open());
  // Null here means the last reference is gone, not merely that the wrapper forgot its handle.
  EXPECT_EQ(dlopen(STUB_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(Library, FilesBesideTheExecutable) {
  const std::string stub = STUB_LIBRARY_PATH;
  // The test program is built into the library's folder.
  EXPECT_EQ(platform::beside_executable("libproperty_wnd.so"), stub);
  EXPECT_EQ(platform::executable_folder(), stub.substr(0, stub.rfind('/')));
  // Anything other than a plain file name gives an empty string, so a caller cannot leave the
  // folder by way of the name.
  for (const char* name : {"", ".", "..", "sub/libproperty_wnd.so", "/libproperty_wnd.so"})
    EXPECT_EQ(platform::beside_executable(name), "") << name;
}

}  // namespace
