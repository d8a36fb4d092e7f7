// The crash report's pieces: exception names, logical addresses, the map-file
// step and the report file.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/diag/CrashReport.h"

namespace crash_report_test_cases {

namespace {

namespace ch = Pax::CrashHandler;

// Binary mode keeps "\r\n" as it was written, which the report tests compare; a file that cannot
// be opened reads as an empty string.
std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(CrashReport, SignalsGiveTheTableCodes) {
  // A stack overflow arrives with the same signal and code as a plain bad access, so only the
  // distance of the fault address from this stack pointer tells them apart: sp - 8 counts as
  // overflow, address 0 does not.
  const uint64_t sp = 0x7FFD00001000ull;
  struct Case {
    int signal, code;
    uint64_t fault;
    uint32_t expected;
    const char* name;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, 0xC0000005, "Access Violation"},
      {SIGSEGV, SEGV_ACCERR, 0x401000, 0xC0000005, "Access Violation"},
      {SIGSEGV, SEGV_MAPERR, sp - 8, 0xC00000FD, "Stack Overflow"},  // the stack ran into its guard
      {SIGFPE, FPE_INTDIV, 0, 0xC0000094, "Integer Divide by Zero"},
      {SIGFPE, FPE_INTOVF, 0, 0xC0000095, "Integer Overflow"},
      {SIGFPE, FPE_FLTDIV, 0, 0xC000008E, "Divide by Zero"},
      {SIGILL, ILL_ILLOPC, 0, 0xC000001D, "Illegal Instruction"},
      {SIGILL, ILL_PRVOPC, 0, 0xC0000096, "Privileged Instruction"},
      {SIGABRT, SI_TKILL, 0, static_cast<uint32_t>(SIGABRT), nullptr},
      {SIGBUS, BUS_ADRERR, 0, static_cast<uint32_t>(SIGBUS), nullptr},
  };
  for (const auto& c : cases) {
    const uint32_t code = ch::ExceptionCode(c.signal, c.code, c.fault, sp);
    EXPECT_EQ(code, c.expected) << c.signal << " " << c.code;
    // Signals without a table entry keep their own number as the code, and that code has no name,
    // so callers must be ready for a null pointer.
    const char* name = ch::ExceptionName(code);
    if (c.name) {
      ASSERT_NE(name, nullptr);
      EXPECT_STREQ(name, c.name);
    } else {
      EXPECT_EQ(name, nullptr) << c.signal;
    }
  }
}

TEST(CrashReport, ExceptionLineForms) {
  // The code is lower-case hex without padding, the address 16 upper-case digits and the thread
  // upper-case hex without padding, so code 6 prints as 0x6 and thread 0x1F3 as 1F3.
  EXPECT_EQ(ch::ExceptionLine(0xC0000005, 0x401A2Bu, 0x1F3),
            "Exception: Access Violation (code 0xc0000005) at address 0000000000401A2B in thread 1F3");
  EXPECT_EQ(ch::ExceptionLine(0xE06D7363, 0x7F0000001000ull, 0xABC),
            "Unknown exception: (code 0xe06d7363) at address 00007F0000001000 in thread ABC");
  EXPECT_EQ(ch::ExceptionLine(6, 0, 1), "Unknown exception: (code 0x6) at address 0000000000000000 in thread 1");
}

TEST(CrashReport, LogicalAddressIsSegmentAndOffset) {
  // Each segment is a start and a size, and sections are numbered from 1: 0x2010 lies 0x10 into
  // the segment at 0x2000 and gives 2:0x10. The end is inclusive, so 0x1000 still belongs to the
  // first segment and 0x1001 to none.
  const std::vector<ch::Segment> segments = {{0x0, 0x1000}, {0x2000, 0x500}, {0x3000, 0x10}};
  struct Case {
    uint64_t rva;
    bool found;
    uint32_t section, offset;
  } cases[] = {
      {0x0, true, 1, 0x0},     {0x10, true, 1, 0x10},      {0x1000, true, 1, 0x1000},  // the end counts
      {0x1001, false, 0, 0},   {0x2010, true, 2, 0x10},    {0x3010, true, 3, 0x10},
      {0x3011, false, 0, 0},   {0xFFFFFFFFFFull, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The outputs are compared only after a hit; what they hold after a miss is left open, so the
    // return value has to be tested first.
    uint32_t section = 99, offset = 99;
    EXPECT_EQ(ch::LogicalAddress(c.rva, segments, section, offset), c.found) << std::hex << c.rva;
    if (c.found) {
      EXPECT_EQ(section, c.section);
      EXPECT_EQ(offset, c.offset);
    }
  }
  uint32_t s = 0, o = 0;
  EXPECT_FALSE(ch::LogicalAddress(0, {}, s, o));
}

TEST(CrashReport, ParseHexAndStripPath) {
  // An empty string parses as 0, while a blank, a colon or any other character that is not a hex
  // digit makes the whole text fail. The value is not compared after a failure.
  struct Hex {
    const char* text;
    bool ok;
    uint32_t value;
  } hexes[] = {{"", true, 0}, {"1aF", true, 0x1AF}, {"FFFFFFFF", true, 0xFFFFFFFF}, {"0001", true, 1},
               {"12g", false, 0}, {" 12", false, 0}, {"00:1", false, 0}};
  for (const auto& h : hexes) {
    uint32_t v = 0;
    EXPECT_EQ(ch::ParseHex(h.text, v), h.ok) << h.text;
    if (h.ok) EXPECT_EQ(v, h.value) << h.text;
  }
  // Both kinds of slash separate, and the last one of either kind decides; a path that ends in a
  // slash has an empty name.
  struct Path {
    const char* path;
    const char* name;
  } paths[] = {{"a/b\\c.exe", "c.exe"}, {"a\\b/c", "c"}, {"plain", "plain"}, {"dir/", ""}, {"", ""}};
  for (const auto& p : paths) EXPECT_EQ(ch::StripPath(p.path), p.name) << p.path;
}

// A symbol line as the map file writes it: " SSSS:OOOOOOOO", blanks up to
// index 20, the name from index 21, a blank and the rest.
std::string symbol_line(const char* address, const char* name) {
  // The blank and a 13-character address fill 14 places, and the resize pads them to 21 so that
  // the name starts at index 21.
  std::string line = std::string(" ") + address;
  line.resize(21, ' ');
  return line + name + "       00401000 f   main.obj";
}

// One line-number line: four entries of 20 characters.
std::string line_numbers(int first_line, uint32_t first_offset) {
  std::string line;
  for (int k = 0; k < 4; ++k) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%6d 0001:%08X", first_line + k, first_offset + 8 * k);
    line += entry;
  }
  return line;
}

TEST(CrashReport, MapFileNamesLogicalAddresses) {
  // The line table covers section 1 only, which is why the symbol in section 2 is expected without
  // a source line.
  const std::string map = "  Address         Publics by Value\r\n\r\n" + symbol_line("0001:00001000", "_Z3foov") + "\r\n" +
                          symbol_line("0001:00002000", "plain_c_name") + "\r\n" +
                          symbol_line("0002:00000010", "_ZN5corva3barEi") + "\r\n" +
                          "Line numbers for main.obj(src/main.cpp) segment .text\r\n\r\n" + line_numbers(12, 0x1000) +
                          "\r\n";
  // Guards the helper itself: if the entries were not 20 characters wide, the cases below would
  // fail for a reason outside the reader.
  ASSERT_EQ(line_numbers(12, 0x1000).size(), 80u);
  struct Case {
    const char* report;
    const char* expected;
  } cases[] = {
      {"at 0001:00001010\r\n", "at foo()+0x10\r\n    src/main.cpp line 14 +0x0\r\n"},
      {"0001:00001000 x", "foo()\r\n    src/main.cpp line 12 +0x0 x"},
      {"0001:00001014", "foo()+0x14\r\n    src/main.cpp line 14 +0x4"},
      {"0001:00002004", "plain_c_name+0x4\r\n    src/main.cpp line 15 +0xFEC"},
      {"0002:00000010", "corva::bar(int)"},
      // Left alone: no section digits, a blank among them, below the first
      // symbol, a section without symbols, a colon too early.
      {"Time Loaded: 00:01:02", "Time Loaded: 00:01:02"},
      {"RAX:0000000000000000", "RAX:0000000000000000"},
      {"x 001:00001010", "x 001:00001010"},
      {"0001:00000010", "0001:00000010"},
      {"0003:00001000", "0003:00001000"},
      {":0001", ":0001"},
      {"abc:", "abc:"},
      {"no address here", "no address here"},
  };
  for (const auto& c : cases) {
    std::string report = c.report;
    ch::LookUpMapText(report, map);
    EXPECT_EQ(report, c.expected) << c.report;
  }
}

TEST(CrashReport, MapFileDamageNeverHurts) {
  // The line-number header lacks its closing bracket, and a symbol follows the line table, so the
  // map is irregular even before it is cut.
  const std::string map = symbol_line("0001:00001000", "_Z3foov") + "\n" + "Line numbers for a.obj(a.cpp\n" +
                          line_numbers(1, 0x1000) + "\n" + symbol_line("0001:00001100", "bar") + "\n";
  const std::string report = "Logical Address: 0001:00001010\r\nx 0001:00001100\r\n";
  // Cut at every offset: whatever is left is read without harm.
  for (size_t cut = 0; cut <= map.size(); ++cut) {
    // The lookup rewrites its argument, so each cut starts from a new copy of the report.
    std::string r = report;
    ch::LookUpMapText(r, map.substr(0, cut));
    EXPECT_FALSE(r.empty());
  }
  // A symbol whose name holds its own address ends; so do overlong lines.
  std::string r = report;
  // The name put into the report contains the address that was just looked up. A search that
  // started again from the beginning would replace it without end, so the call must go on behind
  // the inserted text.
  ch::LookUpMapText(r, map + symbol_line("0001:00001200", "AAAA0001:00001200") + "\n");
  EXPECT_NE(r.find("bar"), std::string::npos);
  r = "0001:00001200";
  ch::LookUpMapText(r, symbol_line("0001:00001200", "AAAA0001:00001200"));
  EXPECT_NE(r.find("AAAA"), std::string::npos);
  std::string longer = report;
  // Two overlong lines, one of them all colons, stand before the real entries, which must still be
  // found.
  ch::LookUpMapText(longer, std::string(100000, 'x') + "\n" + std::string(5000, ':') + "\n" + map);
  EXPECT_NE(longer.find("foo()+0x10"), std::string::npos) << longer;
}

TEST(CrashReport, MapFileFromTheCurrentFolder) {
  // The result is not checked, so a folder left by an earlier run does no harm; the chdir after it
  // is what has to succeed.
  mkdir("mapdir", 0700);
  ASSERT_EQ(chdir("mapdir"), 0);
  std::string report = "0001:00001010";
  ch::LookUpMapFile(report);
  EXPECT_EQ(report, "0001:00001010");  // no map file: unchanged
  // The stream is a temporary and closes here, so the second lookup finds the complete file. The
  // report still holds the raw address because the first lookup left it unchanged.
  std::ofstream("game.map") << symbol_line("0001:00001000", "_Z3foov") << "\r\n";
  ch::LookUpMapFile(report);
  EXPECT_EQ(report, "foo()+0x10");
  unlink("game.map");
  // The working folder belongs to the whole process, so later tests depend on this step back.
  ASSERT_EQ(chdir(".."), 0);
}

TEST(CrashReport, RegistersAndSystemLines) {
  std::vector<uint64_t> regs(NGREG, 0);
  regs[REG_RAX] = 0x1122334455667788ull;
  regs[REG_RIP] = 0x401000;
  // One slot packs several 16-bit selectors: the lowest holds CS (0x33), the next GS (0) and the
  // third FS (0x2B).
  regs[REG_CSGSFS] = 0x0000002B00000033ull;
  regs[REG_EFL] = 0x10246;
  const std::string text = ch::RegisterLines(regs);
  EXPECT_EQ(text.rfind("RAX:1122334455667788 RBX:0000000000000000 ", 0), 0u) << text;
  EXPECT_NE(text.find("\r\nRIP:0000000000401000 RSP:0000000000000000  RBP:0000000000000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nCS:0033 GS:0000 FS:002B\r\nFlags:00010246\r\n"), std::string::npos) << text;
  // Fewer registers than expected read as zero.
  EXPECT_NE(ch::RegisterLines({}).find("RIP:0000000000000000"), std::string::npos);
  // Only the prefix is compared, since the rest depends on the machine.
  EXPECT_EQ(ch::SystemVersionLine().rfind("Linux Ver: ", 0), 0u);
}

TEST(CrashReport, ReportOfADumpWithoutProcess) {
  // With no process behind the dump, no module can be found for an address. The module name is
  // therefore empty and the logical address 0000:00000000, although the instruction pointer is
  // 0x1234.
  corva::CrashDump dump;
  dump.signal = SIGSEGV;
  dump.thread = 0x2A;
  dump.registers.assign(NGREG, 0);
  dump.registers[REG_RIP] = 0x1234;
  dump.frames = {0x1234, 0x5678};
  // Runs parallel to frames: entry i is the stack address of frame i, so the first row of the
  // report pairs 0x1000 with 0x1234.
  dump.frame_stacks = {0x1000, 0x2000};
  std::string title;
  const std::string with = ch::BuildReport(dump, "Product: P\r\n", title);
  EXPECT_EQ(title, "Exception at 0000:00000000");
  EXPECT_EQ(with.rfind("Exception: Access Violation (code 0xc0000005) at address 0000000000001234 in thread 2A\r\n"
                       "Module: \r\nLogical Address: 0000:00000000\r\n\r\n"
                       "0000000000001000 0000000000001234 0000:00000000 \r\n",
                       0),
            0u)
      << with;
  EXPECT_NE(with.find("\r\nLinux Ver: "), std::string::npos);
  // The last 16 characters are two line ends (4), "Product: P" (10) and its own line end (2), so
  // an empty line must stand before the crash information.
  EXPECT_EQ(with.substr(with.size() - 16), "\r\n\r\nProduct: P\r\n");
  // Empty crash information adds nothing, not even the empty line.
  const std::string without = ch::BuildReport(dump, "", title);
  EXPECT_EQ(with, without + "\r\nProduct: P\r\n");
}

TEST(CrashReport, ReportFileIsPrivateWhateverModeItHadBefore) {
  for (const mode_t before : {0644, 0666, 0604, 0640, 0700}) {
    unlink("crash-mode.txt");
    std::ofstream("crash-mode.txt") << "an earlier report";
    // The mode is set explicitly because the umask could have removed bits when the file was
    // created.
    ASSERT_EQ(chmod("crash-mode.txt", before), 0);
    ASSERT_TRUE(ch::WriteReportFile("crash-mode.txt", "a\r\n")) << std::oct << before;
    struct stat st {};
    ASSERT_EQ(stat("crash-mode.txt", &st), 0);
    // The mask takes in the set-id and sticky bits too, so nothing but read and write for the
    // owner may remain, even where the old file was executable by its owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << before;
    EXPECT_EQ(read_file("crash-mode.txt"), "a\r\n\r\n");
  }
  unlink("crash-mode.txt");
}

TEST(CrashReport, ReportFileEndsLinesOnce) {
  unlink("crash-test.txt");
  // One line end is added to the text as given, so a report that already ends in "\r\n" closes
  // with an empty line.
  ASSERT_TRUE(ch::WriteReportFile("crash-test.txt", "Exception: x\r\nModule: m\r\n"));
  EXPECT_EQ(read_file("crash-test.txt"), "Exception: x\r\nModule: m\r\n\r\n");
  struct stat st {};
  ASSERT_EQ(stat("crash-test.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // A shorter report replaces a longer one whole.
  ASSERT_TRUE(ch::WriteReportFile("crash-test.txt", "a\r\n"));
  EXPECT_EQ(read_file("crash-test.txt"), "a\r\n\r\n");
  // Never written through a link.
  std::ofstream("crash-target") << "keep";
  unlink("crash-link.txt");
  // The link points to an existing file, so a writer that followed it would replace "keep"; the
  // call must fail and leave the target as it was.
  ASSERT_EQ(symlink("crash-target", "crash-link.txt"), 0);
  EXPECT_FALSE(ch::WriteReportFile("crash-link.txt", "x"));
  EXPECT_EQ(read_file("crash-target"), "keep");
  unlink("crash-link.txt");
  unlink("crash-target");
  unlink("crash-test.txt");
}

}  // namespace

}  // namespace crash_report_test_cases
