#pragma once
// The parameter list of one call-stack frame, read from the debugging
// information of its module and the memory of the crashed process:
// "char* name = \"text\", int* p = 0x...(7), Vector3F v = {1, 2, 3}".

#include <elfutils/libdwfl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace corva {

struct CrashDump;

namespace detail {

// Reads the crashed process's memory: from the process while it waits (pid
// not 0), else from the stack bytes kept in the dump.
class MemoryReader {
 public:
  MemoryReader(uint32_t pid, const CrashDump& dump) : mPid(pid), mDump(dump) {}
  virtual ~MemoryReader() = default;
  virtual bool Read(uint64_t address, void* out, size_t bytes) const;

 private:
  uint32_t mPid;
  const CrashDump& mDump;
};

struct FrameRegisters {
  uint64_t pc = 0;    // the address looked up (the call itself for callers)
  uint64_t sp = 0;    // the frame's stack pointer
  uint64_t cfa = 0;   // the caller's stack pointer before the call
  bool have_cfa = false;
  // The general registers in the dump's order (the faulting frame only).
  const std::vector<uint64_t>* registers = nullptr;
};

// The text between the parentheses of a frame line; empty without
// debugging information.
std::string frame_parameters(Dwfl_Module* module, const FrameRegisters& frame, const MemoryReader& memory);

// The short name registered for a full type name, or the name itself.
std::string type_alias(const std::string& full_name);

}  // namespace detail
}  // namespace corva
