/*
 * Records a crash in two processes. The signal handler writes a binary dump using names and a
 * stack prepared by install_crash_handler, then forks and executes the same program as the
 * reporter. A static object in that new process recognises the reporter argument, parses the dump,
 * appends the call stack to the log and exits before main. The crashed process stays alive
 * meanwhile, because the reporter finds its modules through its pid. write_dump and
 * read_crash_dump must agree on each field's order and width.
 */
#include "corva/CrashDump.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <fcntl.h>
#include <libunwind.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "corva/CallStackParams.h"
#include "corva/File.h"
#include "corva/Log.h"
#include "platform/Files.h"

extern char** environ;

namespace corva {
namespace {

constexpr int kMaxFrames = 512;
constexpr uint32_t kStackBytes = 64 * 1024;
constexpr int kWaitMs = 5000;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Everything the handler needs is prepared at install time.
char g_dump_name[1024];
char g_log_name[1024];
std::atomic<CrashHook> g_hook{nullptr};
std::atomic<bool> g_installed{false};
// Counts entries into the handler and is not lowered again, so only the first crash writes a dump.
std::atomic<int> g_in_handler{0};

// The dump is written through a small buffer with write(2) only.
struct Out {
  int fd;
  unsigned char buf[4096];
  size_t used = 0;
  void flush() {
    size_t done = 0;
    while (done < used) {
      const ssize_t n = write(fd, buf + done, used - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    used = 0;
  }
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    while (n > 0) {
      if (used == sizeof buf) flush();
      // Takes what still fits: with 4090 bytes used and 8 to add, the first pass copies 6, and the
      // second flushes and copies 2.
      const size_t k = n < sizeof buf - used ? n : sizeof buf - used;
      std::memcpy(buf + used, b, k);
      used += k, b += k, n -= k;
    }
  }
  void u32(uint32_t v) {
    unsigned char b[4];
    // Low byte first whatever the machine's order: 0x01020304 becomes 04 03 02 01, as Reader::get
    // expects.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, 4);
  }
  void u64(uint64_t v) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    bytes(b, 8);
  }
};

// A null info or context yields zeros or a zero count instead of a left-out field, so the layout
// stays readable.
void write_dump(int fd, int sig, siginfo_t* info, ucontext_t* uc) {
  Out out{fd};
  out.bytes("CVDMP001", 8);
  out.u32(static_cast<uint32_t>(sig));
  out.u32(static_cast<uint32_t>(info ? info->si_code : 0));
  out.u64(info ? reinterpret_cast<uint64_t>(info->si_addr) : 0);
  out.u32(static_cast<uint32_t>(getpid()));
  out.u32(static_cast<uint32_t>(syscall(SYS_gettid)));
  uint64_t sp = 0;
#if defined(__x86_64__)
  out.u32(NGREG);
  for (int i = 0; i < NGREG; ++i) out.u64(uc ? static_cast<uint64_t>(uc->uc_mcontext.gregs[i]) : 0);
  sp = uc ? static_cast<uint64_t>(uc->uc_mcontext.gregs[REG_RSP]) : 0;
#else
  out.u32(0);
#endif
  // The frames, from the registers of the fault.
  static uint64_t frames[kMaxFrames], stacks[kMaxFrames];
  uint32_t count = 0;
  unw_cursor_t cursor;
  // The signal-frame flag tells libunwind that the first address is the faulting instruction and
  // not a return address. format_call_stack relies on this when it subtracts 1 from later frames
  // only.
  if (uc && unw_init_local2(&cursor, uc, UNW_INIT_SIGNAL_FRAME) == 0) {
    do {
      unw_word_t ip = 0, frame_sp = 0;
      if (unw_get_reg(&cursor, UNW_REG_IP, &ip) != 0) break;
      unw_get_reg(&cursor, UNW_REG_SP, &frame_sp);
      frames[count] = ip, stacks[count] = frame_sp;
      ++count;
    } while (count < kMaxFrames && unw_step(&cursor) > 0);
  }
  out.u32(count);
  for (uint32_t i = 0; i < count; ++i) out.u64(frames[i]), out.u64(stacks[i]);
  // The raw stack from the stack pointer, copied by the kernel so that an
  // unmapped page ends the copy instead of faulting again.
  unsigned char page[4096];
  uint32_t have = 0;
  // The byte count comes before the bytes in the file, so this pass only finds how many whole
  // pages can be read, at most 16, and the loop below copies them again for writing.
  while (sp && have < kStackBytes) {
    iovec local{page, sizeof page}, remote{reinterpret_cast<void*>(sp + have), sizeof page};
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof page)) break;
    have += sizeof page;
  }
  out.u64(sp);
  out.u32(have);
  for (uint32_t off = 0; off < have; off += sizeof page) {
    iovec local{page, sizeof page}, remote{reinterpret_cast<void*>(sp + off), sizeof page};
    // A page that can no longer be read is written as zeros, because its bytes are already part of
    // the announced length.
    if (process_vm_readv(getpid(), &local, 1, &remote, 1, 0) != static_cast<ssize_t>(sizeof page))
      std::memset(page, 0, sizeof page);
    out.bytes(page, sizeof page);
  }
  // Up to 4096 bytes still wait in the buffer; without this the end of the dump would be lost.
  out.flush();
}

// Starts the reporter and waits for it up to 5000 ms.
void run_reporter() {
  // The reporter reads this process's memory: allow it under a restricted
  // ptrace scope.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  char pid_text[16];
  {
    char rev[16];
    int n = 0;
    unsigned v = static_cast<unsigned>(getpid());
    // The digits come out lowest first, so 4821 is stored as 1284 and turned round below.
    do rev[n++] = static_cast<char>('0' + v % 10), v /= 10;
    while (v);
    for (int i = 0; i < n; ++i) pid_text[i] = rev[n - 1 - i];
    pid_text[n] = 0;
  }
  // The direct system call skips the fork handlers that the C library would run, which could wait
  // for a lock held at the time of the crash.
  const pid_t child = static_cast<pid_t>(syscall(SYS_fork));
  if (child == 0) {
    char* argv[] = {const_cast<char*>("reporter"), const_cast<char*>(kReporterArgument), g_dump_name, g_log_name,
                    pid_text, nullptr};
    // execve returns only when it fails; _exit then ends the child without running the exit
    // handlers and destructors copied from the parent.
    execve("/proc/self/exe", argv, environ);
    _exit(127);
  }
  if (child < 0) return;
  // Polls every 10 ms, 500 times at most, because a blocking wait could not be given a time limit.
  for (int waited = 0; waited < kWaitMs; waited += 10) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) return;
    timespec t{0, 10 * 1000 * 1000};
    nanosleep(&t, nullptr);
  }
  kill(child, SIGKILL);
  // After SIGKILL this wait is short and collects the child so that it does not remain a zombie.
  waitpid(child, nullptr, 0);
  const char line[] = "\nCallStack - log timeout error ( 5000 ms )\n";
  const int fd = open(g_log_name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (write(fd, line, sizeof line - 1) < 0) {
    }
    close(fd);
  }
}

void crash_handler(int sig, siginfo_t* info, void* context) {
  // A fault inside this block, or a crash in another thread meanwhile, finds a count above zero
  // and goes straight to the default action.
  if (g_in_handler.fetch_add(1) == 0) {
    // Private, emptied, and never through a link planted under its name.
    int fd = open(g_dump_name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // An earlier dump kept its own mode through the open: make it private.
    if (fd >= 0 && fchmod(fd, 0600) != 0) {
      close(fd);
      fd = -1;
    }
    if (fd >= 0) {
      write_dump(fd, sig, info, static_cast<ucontext_t*>(context));
      close(fd);
      run_reporter();
    }
    // Runs even when the dump could not be opened, so the hook must not assume that the file
    // exists.
    if (CrashHook hook = g_hook.load()) hook(sig, g_dump_name);
  }
  // Let the signal end the process as it would have without us.
  signal(sig, SIG_DFL);
  ::raise(sig);
}

bool copy_name(char* to, size_t size, const std::string& from) {
  // The extra one is the terminator: a buffer of 1024 holds a name of 1023 characters. A longer
  // name is refused, since a cut path would point to another file.
  if (from.size() + 1 > size) return false;
  std::memcpy(to, from.c_str(), from.size() + 1);
  return true;
}

// ------------------------------------------------------------- the reporter

struct Reader {
  // Only a reference, so the string must outlive the reader.
  const std::string& data;
  size_t pos = 0;
  bool ok = true;
  bool take(size_t n) {
    // Comparing with the bytes left avoids the overflow that pos + n could have. The first failure
    // sticks, so a caller may read several fields and test ok once.
    if (!ok || data.size() - pos < n) return ok = false;
    return true;
  }
  uint64_t get(int bytes) {
    if (!take(static_cast<size_t>(bytes))) return 0;
    uint64_t v = 0;
    // The unsigned char step stops a byte such as 0x80 from being sign-extended over the higher
    // bytes.
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(data[pos + i])) << (8 * i);
    pos += static_cast<size_t>(bytes);
    return v;
  }
};

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string result = status == 0 && out ? out : name;
  // The demangler allocates its result with malloc, so it is freed here once copied; free accepts
  // the null of a failed call.
  std::free(out);
  // Only the function's qualified name: the parameter list follows in "(...)".
  const size_t paren = result.find('(');
  if (paren != std::string::npos && paren > 0) result.erase(paren);
  return result;
}

std::string hex16(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
  return buf;
}

int reporter_main(int argc, char** argv) {
  // Expects the order built by run_reporter: program name, reporter argument, dump, log, pid.
  if (argc < 5) return 2;
  CrashDump dump;
  std::string error;
  const bool ok = read_crash_dump(argv[2], dump, error);
  const int fd = open(argv[3], O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return 1;
  const auto put = [fd](const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fd, text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
  };
  // Each line goes to the log as soon as it is known: when the time runs
  // out, the frames found so far stay before the timeout line.
  if (ok)
    format_call_stack(dump, put);
  else
    put("\nCallStack:\n\n" + error + "\n");
  close(fd);
  return 0;
}

// This executable started as the reporter: do its work before anything else.
struct ReporterStart {
  // Runs during static initialisation, where main's arguments are not at hand, so they are read
  // from /proc, which separates them by zero bytes.
  ReporterStart() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string cmd((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::stringstream ss(cmd);
    for (std::string a; std::getline(ss, a, '\0');) args.push_back(a);
    // An ordinary start leaves here and goes on to main.
    if (args.size() < 2 || args[1] != kReporterArgument) return;
    std::vector<char*> argv;
    // The pointers refer into args, which must not change from here on.
    for (auto& a : args) argv.push_back(&a[0]);
    _exit(reporter_main(static_cast<int>(argv.size()), argv.data()));
  }
} reporter_start;

}  // namespace

std::string crash_dump_name() {
  return platform::executable_path().empty() ? std::string("minidump.dmp") : module_file_name(".dmp");
}

void set_crash_hook(CrashHook hook) { g_hook.store(hook); }

void install_crash_handler() {
  // The exchange lets exactly one of several simultaneous callers go on.
  if (g_installed.exchange(true)) return;
  std::string dump = crash_dump_name(), log = log_file_name();
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) return;
  // Paths are made absolute now, since a later change of the working directory would otherwise
  // move both files.
  if (dump[0] != '/') dump = std::string(cwd) + "/" + dump;
  if (log[0] != '/') log = std::string(cwd) + "/" + log;
  if (!copy_name(g_dump_name, sizeof g_dump_name, dump) || !copy_name(g_log_name, sizeof g_log_name, log)) {
    // Clears the flag so that a later call can try again.
    g_installed = false;
    return;
  }
  // The reporter appends the call stack to the log: lines this process
  // writes after that must neither empty the file nor overwrite it.
  open_log_appending();
  // A stack overflow leaves no room on the normal stack, so the handler needs this one. It is
  // never freed because a signal may arrive until the process ends.
  static char* alt = new char[256 * 1024];
  stack_t ss{};
  ss.ss_sp = alt;
  ss.ss_size = 256 * 1024;
  sigaltstack(&ss, nullptr);
  struct sigaction sa {};
  sa.sa_sigaction = &crash_handler;
  // SA_SIGINFO passes the fault details and registers, SA_ONSTACK selects the stack above, and
  // SA_NODEFER lets a fault within the handler reach it again.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaction(s, &sa, nullptr);
}

// On failure out may already hold the fields read before the damage, so use it only after true.
bool read_crash_dump(const std::string& file, CrashDump& out, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot open " + file;
    return false;
  }
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Reader r{data};
  if (!r.take(8) || data.compare(0, 8, "CVDMP001") != 0) {
    error = "not a crash dump";
    return false;
  }
  // take only checks the length and does not advance, so the magic is skipped by hand.
  r.pos = 8;
  out.signal = static_cast<uint32_t>(r.get(4));
  // The cast restores negative codes: 0xFFFFFFFA becomes -6.
  out.code = static_cast<int32_t>(r.get(4));
  out.fault_address = r.get(8);
  out.pid = static_cast<uint32_t>(r.get(4));
  out.thread = static_cast<uint32_t>(r.get(4));
  const uint64_t regs = r.get(4);
  // Checked before the resize, so that a damaged count cannot ask for a huge allocation: 80 bytes
  // left allow at most 10 registers.
  if (!r.ok || regs > (data.size() - r.pos) / 8) {
    error = "damaged registers";
    return false;
  }
  out.registers.resize(regs);
  for (auto& v : out.registers) v = r.get(8);
  const uint64_t frames = r.get(4);
  // Each frame takes 16 bytes, an address and a stack pointer.
  if (!r.ok || frames > kMaxFrames || frames > (data.size() - r.pos) / 16) {
    error = "damaged frames";
    return false;
  }
  out.frames.resize(frames);
  out.frame_stacks.resize(frames);
  for (size_t i = 0; i < frames; ++i) out.frames[i] = r.get(8), out.frame_stacks[i] = r.get(8);
  out.stack_start = r.get(8);
  const uint64_t bytes = r.get(4);
  if (!r.ok || bytes > data.size() - r.pos) {
    error = "damaged stack";
    return false;
  }
  out.stack.assign(data.begin() + static_cast<long>(r.pos), data.begin() + static_cast<long>(r.pos + bytes));
  r.pos += bytes;
  // The stack is the last field, so the file must end exactly here.
  if (r.pos != data.size()) {
    error = "trailing bytes";
    return false;
  }
  return true;
}

std::string format_call_stack(const CrashDump& dump, const std::function<void(const std::string&)>& each) {
  std::string text;
  const auto add = [&](const std::string& piece) {
    text += piece;
    if (each) each(piece);
  };
  add("\nCallStack:\n\n");
  Dwfl* dwfl = nullptr;
  static char* debuginfo_path = nullptr;
  static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                           &debuginfo_path};
  if (dump.pid) {
    dwfl = dwfl_begin(&callbacks);
    // If the process cannot be examined, dwfl becomes null and each frame below is printed as a
    // bare address.
    if (dwfl && (dwfl_linux_proc_report(dwfl, static_cast<pid_t>(dump.pid)) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0)) {
      dwfl_end(dwfl);
      dwfl = nullptr;
    }
  }
  const detail::MemoryReader memory(dump.pid, dump);
  for (size_t i = 0; i < dump.frames.size(); ++i) {
    uint64_t ip = dump.frames[i];
    if (ip == 0) continue;
    // Return addresses point after the call: look up the call itself.
    const uint64_t at = i == 0 ? ip : ip - 1;
    std::string name, params;
    if (dwfl) {
      if (Dwfl_Module* m = dwfl_addrmodule(dwfl, at)) {
        if (const char* sym = dwfl_module_addrname(m, at)) name = demangle(sym);
        detail::FrameRegisters regs;
        regs.pc = at;
        regs.sp = i < dump.frame_stacks.size() ? dump.frame_stacks[i] : 0;
        // The caller's stack pointer is this frame's canonical frame address.
        if (i + 1 < dump.frame_stacks.size()) regs.cfa = dump.frame_stacks[i + 1], regs.have_cfa = true;
        // Only the faulting frame has all its registers.
        if (i == 0) regs.registers = &dump.registers;
        params = detail::frame_parameters(m, regs, memory);
      }
    }
    // Without a symbol a frame at 0x401136 reads "0x0000000000401136();".
    add((name.empty() ? hex16(ip) : name) + "(" + params + ");\n");
  }
  if (dwfl) dwfl_end(dwfl);
  add("\n");
  return text;
}

}  // namespace corva
