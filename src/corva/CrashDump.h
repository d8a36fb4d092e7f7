#pragma once
// The crash path: on SEGV, BUS, FPE, ILL or ABRT the handler (on its own
// stack, doing only async-signal-safe work) writes the registers, the frames
// and the raw stack of the faulting thread into "<exe>.dmp", starts the
// reporter (this same executable) which writes the symbolised call stack into
// the log, waits for it up to 5000 ms and lets the signal end the process.
//
// Dump file, little-endian:
//   "CVDMP001"                 magic
//   u32 signal, i32 code, u64 fault address, u32 pid, u32 thread id
//   u32 register count, u64 registers (the x86-64 general registers)
//   u32 frame count (at most 512), then for each frame its u64 instruction
//     address and u64 stack pointer
//   u64 stack start (the stack pointer), u32 stack bytes, the bytes

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace corva {

// Installs the handler once (later calls do nothing).
void install_crash_handler();

// Called by the handler after the dump and the reporter (the framework's
// crash report). Must itself be async-signal-safe. Null removes it.
using CrashHook = void (*)(int signal, const char* dump_file);
void set_crash_hook(CrashHook hook);

// "<exe>.dmp": the executable's name without folder and extension.
std::string crash_dump_name();

struct CrashDump {
  uint32_t signal = 0;
  int32_t code = 0;
  uint64_t fault_address = 0;
  uint32_t pid = 0, thread = 0;
  std::vector<uint64_t> registers;
  std::vector<uint64_t> frames;
  std::vector<uint64_t> frame_stacks;  // each frame's stack pointer
  uint64_t stack_start = 0;
  std::vector<uint8_t> stack;
};

// Reads a dump; false (with the reason) for a damaged or cut file.
bool read_crash_dump(const std::string& file, CrashDump& out, std::string& error);

// The reporter's work: the call stack text of the dump, symbolised from the
// waiting process (pid) when it can be read, else from the addresses alone.
// Each frame lists its parameters with their values when the module has
// debugging information: "name(char* text = \"a\", int n = 3);". `each`,
// when given, receives every piece of the text as soon as it is made.
std::string format_call_stack(const CrashDump& dump,
                              const std::function<void(const std::string&)>& each = {});

// The first argument that makes this executable the reporter.
constexpr const char* kReporterArgument = "--corva-crash-reporter";

}  // namespace corva
