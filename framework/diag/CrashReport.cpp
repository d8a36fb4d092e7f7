/*
 * Turns the dump of a crashed Linux process into a plain-text report and stores it in a file.
 * BuildReport derives a Windows-style code from the signal, opens libdwfl on the process named in
 * the dump and prints exception, frames, registers and system version. An address without a symbol
 * is printed as four hex digits, a colon and eight hex digits. LookUpMapText later searches the
 * finished text for that pattern and puts names from a linker map in its place, so the two formats
 * must change together. Segment numbers start at 1 throughout, and 0000:00000000 stands for an
 * address that was not found.
 */
#include "framework/diag/CrashReport.h"

#include <cxxabi.h>
#include <dirent.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <gelf.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "corva/CallStackParams.h"

namespace Pax {
namespace CrashHandler {
namespace {

struct NamedCode {
  uint32_t code;
  const char* name;
};

// Searched in this order; the first matching code wins.
const NamedCode kNames[] = {
    {0x40000005, "Segment Notification"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step"},
    {0x00000000, "Wait 0"},
    {0x00000080, "Abandoned Wait 0"},
    {0x000000C0, "User APC"},
    {0x00000102, "Timeout"},
    {0x00000103, "Pending"},
    {0x80000001, "Guard Page Violation"},
    {0x80000002, "Data Type Misalignment"},
    {0xC0000005, "Access Violation"},
    {0xC0000006, "In Page Error"},
    {0xC0000017, "No Memory"},
    {0xC000001D, "Illegal Instruction"},
    {0xC0000025, "Noncontinuable Exception"},
    {0xC0000026, "Invalid Disposition"},
    {0xC000008C, "Array Bounds Exceeded"},
    {0xC000008D, "Float Denormal Operand"},
    {0xC000008E, "Divide by Zero"},
    {0xC000008F, "Float Inexact Result"},
    {0xC0000090, "Float Invalid Operation"},
    {0xC0000091, "Float Overflow"},
    {0xC0000092, "Float Stack Check"},
    {0xC0000093, "Float Underflow"},
    {0xC0000094, "Integer Divide by Zero"},
    {0xC0000095, "Integer Overflow"},
    {0xC0000096, "Privileged Instruction"},
    {0xC00000FD, "Stack Overflow"},
    {0xC000013A, "Ctrl+C Exit"},
};

// The attribute lets the compiler check the arguments against the format string. Results of up to
// 511 characters come straight from the stack buffer, longer ones take a second pass, and a
// formatting error gives an empty string.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  if (n < 0) return std::string();
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  // The first vsnprintf has used up the argument list, so it is started again for the second pass.
  // The extra byte takes the terminating null and is cut off afterwards.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  va_start(args, fmt);
  std::vsnprintf(&big[0], big.size(), fmt, args);
  va_end(args);
  big.resize(static_cast<size_t>(n));
  return big;
}

using ull = unsigned long long;

// A name that is not a mangled C++ name, such as a plain C function, comes back unchanged. The
// buffer from __cxa_demangle is allocated with malloc and has to be released with free; a null one
// does no harm there.
std::string demangle(const std::string& name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string result = status == 0 && out ? out : name;
  std::free(out);
  return result;
}

// A module of the crashed process with its segments.
struct ModuleInfo {
  std::string name;
  // What must be added to an address in the ELF file to get the address in the running process.
  uint64_t bias = 0;
  // In program header order; the index plus one is the section number in a logical address.
  std::vector<Segment> segments;
};

bool module_info(Dwfl_Module* m, ModuleInfo& out) {
  if (!m) return false;
  Dwarf_Addr start = 0, end = 0;
  const char* mainfile = nullptr;
  const char* name = dwfl_module_info(m, nullptr, &start, &end, nullptr, nullptr, &mainfile, nullptr);
  GElf_Addr bias = 0;
  Elf* elf = dwfl_module_getelf(m, &bias);
  out.name = StripPath(mainfile ? mainfile : name ? name : "");
  out.bias = bias;
  out.segments.clear();
  size_t count = 0;
  if (!elf || elf_getphdrnum(elf, &count) != 0) return false;
  for (size_t i = 0; i < count; ++i) {
    GElf_Phdr ph;
    // Only loadable headers are kept, so a section number counts PT_LOAD entries and not program
    // headers. If the first PT_LOAD is the third header, it is still section 1.
    if (!gelf_getphdr(elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD) continue;
    // The memory size is normally the larger one, as it includes zero-initialised data that takes
    // no room in the file.
    out.segments.push_back({ph.p_vaddr, std::max(ph.p_memsz, ph.p_filesz)});
  }
  return true;
}

// Module name and logical address of an address; false when no module's
// segment holds it.
bool locate(Dwfl* dwfl, uint64_t address, std::string& module, uint32_t& section, uint32_t& offset) {
  // The outputs are cleared first because BuildReport ignores the result and prints them in any
  // case; a failed lookup then shows as 0000:00000000.
  module.clear(), section = 0, offset = 0;
  if (!dwfl) return false;
  ModuleInfo info;
  if (!module_info(dwfl_addrmodule(dwfl, address), info)) return false;
  // The name is kept even if the segment search below fails, so the report can still tell the
  // module.
  module = info.name;
  // Taking the bias off turns the run-time address into one comparable with the p_vaddr values in
  // the segments.
  if (LogicalAddress(address - info.bias, info.segments, section, offset)) return true;
  section = 0, offset = 0;
  return false;
}

struct MapEntry {
  std::string name;  // the symbol, or the source file of a line entry
  int line = 0;
};
using MapTable = std::map<std::pair<uint32_t, uint32_t>, MapEntry>;

// The entry for a key: the one at it, else the one before it.
const MapTable::value_type* find_entry(const MapTable& table, uint32_t section, uint32_t offset) {
  if (table.empty()) return nullptr;
  // lower_bound gives the first key not below the wanted one. With entries at 1:10 and 1:40 (hex),
  // a search for 1:25 lands on 1:40 and steps back to 1:10.
  auto it = table.lower_bound({section, offset});
  if (it == table.end() || it->first.second != offset) {
    if (it == table.begin()) {
      if (it == table.end()) return nullptr;
    } else {
      --it;
    }
  }
  // An address below the first entry of its section has none.
  if (it->first.first != section || it->first.second > offset) return nullptr;
  // Points into the table, so it must not be used after the table is gone or the entry erased.
  return &*it;
}

}  // namespace

uint32_t ExceptionCode(int signal, int si_code, uint64_t fault_address, uint64_t stack_pointer) {
  switch (signal) {
    // With a stack pointer of 0x7FFF0000, faults from 0x7FFE0000 to 0x7FFF0FFF count as stack
    // overflow. The lower limit on the stack pointer matters when the registers are missing and it
    // reads as 0: a null pointer access would otherwise pass both range tests.
    case SIGSEGV:
      // A fault just below the stack pointer is the stack running into its
      // guard.
      if (stack_pointer > 65536 && fault_address + 65536 >= stack_pointer && fault_address < stack_pointer + 4096)
        return 0xC00000FD;
      return 0xC0000005;
    case SIGILL: return si_code == ILL_PRVOPC || si_code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (si_code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        default: break;
      }
      break;
    default: break;
  }
  // SIGFPE with an si_code not listed above ends here too. It gives 8 on Linux, and ExceptionLine
  // then uses its "Unknown exception" form.
  return static_cast<uint32_t>(signal);
}

const char* ExceptionName(uint32_t code) {
  for (const auto& n : kNames)
    if (n.code == code) return n.name;
  return nullptr;
}

std::string ExceptionLine(uint32_t code, uint64_t address, uint32_t thread) {
  if (const char* name = ExceptionName(code))
    return format("Exception: %s (code 0x%x) at address %016llX in thread %X", name, code, ull(address), thread);
  return format("Unknown exception: (code 0x%x) at address %016llX in thread %X", code, ull(address), thread);
}

// Segments are tried in order and the end is inclusive, so an address where two segments touch
// belongs to the earlier one. With segments at 0 (length 0x1000) and 0x2000 (length 0x500), 0x2010
// gives section 2, offset 0x10. The length is compared with a difference, as start plus length
// could overflow.
bool LogicalAddress(uint64_t rva, const std::vector<Segment>& segments, uint32_t& section, uint32_t& offset) {
  for (size_t i = 0; i < segments.size(); ++i) {
    const Segment& s = segments[i];
    if (s.address <= rva && rva - s.address <= s.length) {
      section = static_cast<uint32_t>(i + 1);
      offset = static_cast<uint32_t>(rva - s.address);
      return true;
    }
  }
  return false;
}

// Cuts at the last separator of either style; a path that ends in one gives an empty name.
std::string StripPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ParseHex(const std::string& text, uint32_t& value) {
  value = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    // Each digit moves the earlier ones up by four bits, so "1F" goes from 1 to 0x1F. Beyond eight
    // digits the leading ones would be shifted out; LookUpMapText passes at most eight.
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

std::string RegisterLines(const std::vector<uint64_t>& r) {
  // The vector is indexed by the REG_ constants of ucontext.h and must keep that order. A register
  // beyond its end prints as 0, so a short or empty vector still gives all the lines.
  auto reg = [&r](int i) -> ull { return i >= 0 && static_cast<size_t>(i) < r.size() ? r[static_cast<size_t>(i)] : 0; };
  std::string text;
  text += format("RAX:%016llX RBX:%016llX RCX:%016llX RDX:%016llX RSI:%016llX RDI:%016llX\r\n", reg(REG_RAX),
                 reg(REG_RBX), reg(REG_RCX), reg(REG_RDX), reg(REG_RSI), reg(REG_RDI));
  text += format("R8:%016llX R9:%016llX R10:%016llX R11:%016llX R12:%016llX R13:%016llX R14:%016llX R15:%016llX\r\n",
                 reg(REG_R8), reg(REG_R9), reg(REG_R10), reg(REG_R11), reg(REG_R12), reg(REG_R13), reg(REG_R14),
                 reg(REG_R15));
  text += format("RIP:%016llX RSP:%016llX  RBP:%016llX\r\n", reg(REG_RIP), reg(REG_RSP), reg(REG_RBP));
  // One 64-bit slot packs the selectors in 16-bit fields: CS lowest, then GS, then FS. A value of
  // 0x002B000000000033 prints CS:0033 GS:0000 FS:0000; the top field is not printed.
  const ull segs = reg(REG_CSGSFS);
  text += format("CS:%04X GS:%04X FS:%04X\r\n", unsigned(segs & 0xFFFF), unsigned((segs >> 16) & 0xFFFF),
                 unsigned((segs >> 32) & 0xFFFF));
  text += format("Flags:%08X\r\n", unsigned(reg(REG_EFL) & 0xFFFFFFFFu));
  return text;
}

std::string SystemVersionLine() {
  utsname u{};
  if (uname(&u) != 0) return "Linux Ver: unknown";
  return std::string("Linux Ver: ") + u.release + " " + u.version + " " + u.machine;
}

// Works in two passes: the map text is first read into a symbol table and a source line table,
// then the report is scanned for logical addresses to replace. The map's columns are fixed, so the
// character positions below are part of the format.
void LookUpMapText(std::string& report, const std::string& map_text) {
  MapTable symbols, lines;
  std::string source;
  std::istringstream in(map_text);
  std::string whole;
  while (std::getline(in, whole)) {
    // The carriage return has to go first, because line number rows are recognised by a length of
    // exactly 80 characters.
    if (!whole.empty() && whole.back() == '\r') whole.pop_back();
    // Lines are read 4095 characters at a time, as a fixed buffer reads them.
    for (size_t at = 0; at == 0 || at < whole.size(); at += 4095) {
      const std::string line = whole.substr(at, 4095);
      uint32_t section = 0, offset = 0;
      // A symbol row has the section at columns 1 to 4, a colon at 5, the offset at 6 to 13 and
      // the name from 21 to the next space. The length test comes first so that the fixed indexes
      // stay inside the line.
      if (line.size() > 22 && line[5] == ':') {
        if (ParseHex(line.substr(1, 4), section) && ParseHex(line.substr(6, 8), offset) && line[20] == ' ') {
          const size_t end = line.find(' ', 21);
          // A later symbol at the same address replaces the earlier one.
          if (end != std::string::npos) symbols[{section, offset}] = MapEntry{line.substr(21, end - 21), 0};
        }
      } else if (line.compare(0, 12, "Line numbers") == 0) {
        // The heading names the source file in parentheses; it applies to the rows that follow
        // until another heading changes it.
        const size_t open = line.find('(');
        const size_t close = line.rfind(')');
        if (open != std::string::npos)
          source = line.substr(open + 1, close != std::string::npos && close > open ? close - open - 1 : std::string::npos);
      } else if (!source.empty() && line.size() == 80) {
        // The row is four groups of 20 characters: a line number in the first 6, the section at 7
        // to 10 and the offset at 12 to 19. A group whose digits do not parse is passed over.
        for (size_t k = 0; k < 4; ++k) {
          const std::string number = line.substr(20 * k, 6);
          const int n = std::atoi(number.c_str());
          if (ParseHex(line.substr(20 * k + 7, 4), section) && ParseHex(line.substr(20 * k + 12, 8), offset))
            lines[{section, offset}] = MapEntry{source, n};
        }
      }
      if (whole.size() <= 4095) break;
    }
  }
  // Line entries alone change nothing, since a source line is only added behind a symbol that was
  // found.
  if (symbols.empty()) return;
  // The cast is needed because isxdigit is undefined for negative char values.
  auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  constexpr int kMaxReplacements = 1024;  // a report holds at most 512 frames
  int replaced = 0;
  for (size_t p = 4; p < report.size(); ++p) {
    if (report[p] != ':') continue;
    // Four section digits before the colon, then the offset's digits.
    if (!std::all_of(report.begin() + static_cast<long>(p - 4), report.begin() + static_cast<long>(p), is_hex)) continue;
    uint32_t section = 0, offset = 0;
    // Near the end of the report this can be shorter than eight characters, which is why the
    // replacement below uses its real size.
    const std::string offset_text = report.substr(p + 1, 8);
    if (!ParseHex(report.substr(p - 4, 4), section) || !ParseHex(offset_text, offset)) continue;
    const auto* sym = find_entry(symbols, section, offset);
    if (!sym) continue;
    // With a symbol foo at 0001:00000010, the text 0001:00000025 becomes foo+0x15; an exact hit
    // gets no suffix.
    const uint32_t d = offset - sym->first.second;
    std::string replacement = demangle(sym->second.name);
    if (d != 0) replacement += format("+0x%X", d);
    if (const auto* line = find_entry(lines, section, offset))
      replacement += format("\r\n    %s line %d +0x%X", line->second.name.c_str(), line->second.line,
                            offset - line->first.second);
    // The 5 covers the four section digits and the colon.
    report.replace(p - 4, 5 + offset_text.size(), replacement);
    // The scan goes on one position further, through the replacement text;
    // a map whose names hold addresses again cannot make it run forever.
    if (++replaced >= kMaxReplacements) break;
  }
}

void LookUpMapFile(std::string& report) {
  DIR* dir = opendir(".");
  if (!dir) return;
  std::vector<std::string> maps;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The length test leaves out a file called just ".map".
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".map") == 0) maps.push_back(name);
  }
  closedir(dir);
  if (maps.empty()) return;
  // readdir returns names in no defined order; sorting makes the choice of map repeatable.
  std::sort(maps.begin(), maps.end());
  std::ifstream in(maps.front(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LookUpMapText(report, text);
}

std::string BuildReport(const corva::CrashDump& dump, const std::string& crash_info, std::string& title) {
  Dwfl* dwfl = nullptr;
  // Both statics must outlive the handle, because libdwfl keeps a pointer to the callbacks and
  // reads the path through them.
  static char* debuginfo_path = nullptr;
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                           &debuginfo_path};
  // Without a process id, or when its modules cannot be reported, the handle stays null. The
  // report is still built, with empty module names and zero logical addresses.
  if (dump.pid) {
    dwfl = dwfl_begin(&callbacks);
    if (dwfl && (dwfl_linux_proc_report(dwfl, static_cast<pid_t>(dump.pid)) != 0 ||
                 dwfl_report_end(dwfl, nullptr, nullptr) != 0)) {
      dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }
  auto reg = [&dump](int i) -> uint64_t {
    return static_cast<size_t>(i) < dump.registers.size() ? dump.registers[static_cast<size_t>(i)] : 0;
  };
  // Without a saved instruction pointer the first frame stands in for it, and 0 if there are no
  // frames either.
  const uint64_t address = dump.registers.size() > REG_RIP ? reg(REG_RIP) : (dump.frames.empty() ? 0 : dump.frames[0]);
  const uint32_t code =
      ExceptionCode(static_cast<int>(dump.signal), dump.code, dump.fault_address, reg(REG_RSP));

  std::string module;
  uint32_t section = 0, offset = 0;
  locate(dwfl, address, module, section, offset);
  std::string report = ExceptionLine(code, address, dump.thread) + "\r\n";
  report += "Module: " + module + "\r\n";
  report += format("Logical Address: %04X:%08X\r\n", section, offset);
  report += "\r\n";
  title = format("Exception at %04X:%08X", section, offset);

  // The call stack: one entry per frame of the dump.
  const corva::detail::MemoryReader memory(dump.pid, dump);
  for (size_t i = 0; i < dump.frames.size(); ++i) {
    const uint64_t pc = dump.frames[i];
    if (pc == 0) break;
    // A return address points behind the call, and if the call is the last instruction of its
    // function that is already the next function. Looking up one byte earlier stays inside the
    // caller; frame 0 is the faulting instruction itself and is taken as it is.
    const uint64_t at = i == 0 ? pc : pc - 1;
    const uint64_t frame = i < dump.frame_stacks.size() ? dump.frame_stacks[i] : 0;
    const char* symbol = nullptr;
    GElf_Off displacement = 0;
    if (dwfl) {
      if (Dwfl_Module* m = dwfl_addrmodule(dwfl, at)) {
        GElf_Sym sym;
        symbol = dwfl_module_addrinfo(m, at, &displacement, &sym, nullptr, nullptr, nullptr);
      }
    }
    if (symbol) {
      // The byte taken off for the lookup is added back: for a function at 0x1000 and a return
      // address of 0x1025, the displacement found is 0x24 and the report shows +25.
      report += format("%016llX %016llX %s+%X\r\n", ull(frame), ull(pc), demangle(symbol).c_str(),
                       unsigned(displacement + (at != pc ? 1 : 0)));
    } else {
      std::string name;
      uint32_t s = 0, o = 0;
      // The offset printed here belongs to the lookup address, so for calling frames it is one
      // less than that of the printed pc. A later map lookup thus also stays inside the caller.
      locate(dwfl, at, name, s, o);
      report += format("%016llX %016llX %04X:%08X %s\r\n", ull(frame), ull(pc), s, o, name.c_str());
    }
    // The four words where the frame's stack arguments lie.
    uint64_t words[4] = {};
    // The arguments are read from the stack value of the next frame, the caller. The last frame
    // has none, so nothing is read and four zeros are printed.
    const uint64_t args = i + 1 < dump.frame_stacks.size() ? dump.frame_stacks[i + 1] : 0;
    for (int k = 0; k < 4 && args; ++k) memory.Read(args + 8 * static_cast<uint64_t>(k), &words[k], 8);
    report += format("Params: %016llX %016llX %016llX %016llX\r\n\r\n", ull(words[0]), ull(words[1]), ull(words[2]),
                     ull(words[3]));
  }
  // The symbol names belong to the handle, so it can only be closed after the last frame has been
  // formatted.
  if (dwfl) dwfl_end(dwfl);
  report += "\r\n";
  report += RegisterLines(dump.registers);
  report += "\r\n";
  report += SystemVersionLine() + "\r\n";
  if (!crash_info.empty()) report += "\r\n" + crash_info;
  return report;
}

bool WriteReportFile(const std::string& path, const std::string& report) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mode given above is only for a new file: an earlier one is made
  // private too.
  if (fchmod(fd, 0600) != 0) {
    close(fd);
    return false;
  }
  // The report's lines already end with "\r\n": the file gets them once.
  const std::string text = report + "\r\n";
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the data, so the loop goes on from where it stopped.
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fd);
  // A partly written file counts as a failure but is left in place.
  return done == text.size();
}

}  // namespace CrashHandler
}  // namespace Pax
