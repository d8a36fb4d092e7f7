#pragma once
// The plain-text crash report: the exception line, module and logical
// address, the call stack, the registers, the system version and the
// application's own crash information; symbol names from a linker map file
// replace logical addresses; the report is kept in "crash.txt".

#include <cstdint>
#include <string>
#include <vector>

#include "corva/CrashDump.h"

namespace Pax {
namespace CrashHandler {

// The exception code of a crash signal (the codes of the name table):
// SEGV 0xC0000005, or 0xC00000FD when the fault lies at the stack's guard;
// integer FPE 0xC0000094 ... ; a signal with no such code gives the signal
// number, which has no name.
uint32_t ExceptionCode(int signal, int si_code, uint64_t fault_address, uint64_t stack_pointer);
// The name of a code, or null when the table has none.
const char* ExceptionName(uint32_t code);
// Line 1 of the report, without its "\r\n".
std::string ExceptionLine(uint32_t code, uint64_t address, uint32_t thread);

// One loadable segment of a module: its address relative to the module's
// load address and its length.
struct Segment {
  uint64_t address = 0;
  uint64_t length = 0;
};
// The segment number (from 1) and the offset of a module-relative address:
// the first segment with start <= rva <= start + length.
bool LogicalAddress(uint64_t rva, const std::vector<Segment>& segments, uint32_t& section, uint32_t& offset);

std::string StripPath(const std::string& path);
// Hexadecimal digits, most significant first; false at any other character;
// empty gives 0 and true.
bool ParseHex(const std::string& text, uint32_t& value);

// The register lines of the x86-64 registers kept in a dump.
std::string RegisterLines(const std::vector<uint64_t>& registers);
// "Linux Ver: <release> <version> <machine>" from uname, without "\r\n".
std::string SystemVersionLine();

// Replaces logical addresses in the report by the symbols and source lines of
// the map file's text.
void LookUpMapText(std::string& report, const std::string& map_text);
// The same with the first "*.map" file of the current folder (by name order);
// the report is left alone when there is none.
void LookUpMapFile(std::string& report);

// The whole report of a dump (symbols and modules from the waiting process
// named in it); title gets "Exception at SSSS:OOOOOOOO".
std::string BuildReport(const corva::CrashDump& dump, const std::string& crash_info, std::string& title);

// Writes the report and one more line end to the file, replacing an earlier
// one; private, and never through a link planted under its name.
bool WriteReportFile(const std::string& path, const std::string& report);

}  // namespace CrashHandler
}  // namespace Pax
