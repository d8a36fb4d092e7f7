// The located reports of the fixed throw sites of streams, registries and
// factories: the three-line entry with the site's own file, line and function.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "IoTestSupport.h"
#include "corva/Factory.h"
#include "corva/io/Registry.h"
#include "corva/io/Stream.h"

namespace throw_sites_test_cases {

using namespace io_test;

// The locations are fixed text and are compared in full, so moving code in the named source files
// must not change what they report.
TEST(ThrowSites, ReportsCarryTheFixedLocations) {
  struct Case {
    const char* name;
    // Kept as a callable so that nothing is thrown while the table is built. Each one runs inside
    // the try block, after the log mark is set.
    std::function<void()> thrower;
    const char* type;
    const char* location;
    const char* text;
  } cases[] = {
      {"stream failure",
       [] {
         corva::io::IStream reader;
         reader.init(nullptr);
         reader.name = "scores";
         // This call raises: the state left by init(nullptr) already has bits in the mask.
         reader.exceptions(corva::io::Stream::bad | corva::io::Stream::fail);
       },
       "class corva::io::Failure", "src/corva/stream.cpp(75) : corva::io::Stream::throw_failure_ : ",
       "i/o error ('scores')"},
      {"empty name, current registry",
       [] {
         Leaf leaf;
         std::stringbuf out(std::ios::out | std::ios::binary);
         corva::io::OStream writer(&out);
         // Without a registry argument the writer uses the current one, which reports an empty
         // name as corva::Exception.
         writer.write_object(&leaf, "");
       },
       "class corva::Exception", "src/corva/Registry2.cpp(45) : corva::io::Registry2::write_factory : ",
       "Invalid attempt to store empty factory name."},
      {"empty name, legacy registry",
       [] {
         Leaf leaf;
         std::stringbuf out(std::ios::out | std::ios::binary);
         // Declared before the writer, which holds its address, so it is destroyed after it. The
         // same empty name is reported as corva::io::Failure by this registry.
         corva::io::Registry1 legacy;
         corva::io::OStream writer(&out, &legacy);
         writer.write_object(&leaf, "");
       },
       "class corva::io::Failure", "src/corva/Registry1.cpp(43) : corva::io::Registry1::write_factory : ",
       "Invalid attempt to store empty factory name."},
      {"factory, text form", [] { corva::throw_factory_exception("class corva::Missing"); },
       "class corva::FactoryExc", "src/corva/AbstractFactory.cpp(301) : corva::throw_factory_exception : ",
       "Factory<class corva::Missing> not found"},
      {"factory, string form", [] { corva::throw_factory_exception(std::string("class corva::Missing")); },
       "class corva::FactoryExc", "src/corva/AbstractFactory.cpp(306) : corva::throw_factory_exception : ",
       "Factory<class corva::Missing> not found"},
  };
  // 19 blanks under "[exception] error: ", then the report's own four.
  const std::string indent(23, ' ');
  for (const auto& c : cases) {
    // A new mark for each case, because the log text is compared as a whole and must hold just
    // this case's entry.
    LogMark mark;
    try {
      c.thrower();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const corva::Exception& e) {
      // The exception carries the message alone. Its type and location appear in the log entry,
      // which is checked below.
      EXPECT_STREQ(e.what(), c.text) << c.name;
    }
    // The entry has three lines: the type, then the location and the message, both indented by 23
    // blanks.
    EXPECT_EQ(mark.text(), std::string("[exception] error: ") + c.type + "\n" + indent + c.location + "\n" +
                               indent + c.text + "\n")
        << c.name;
  }
}

}  // namespace throw_sites_test_cases
