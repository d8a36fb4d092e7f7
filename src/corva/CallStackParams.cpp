/*
 * Writes the parameter list of one call stack frame, with types, names and values, from DWARF
 * debug data and the memory of a process or a dump. frame_parameters finds the function at the
 * frame's pc; for its parameters, type_record resolves the type, evaluate locates the value and
 * collect turns it into text. Reads go through MemoryReader, so a value held in a register can be
 * wrapped in ValueReader and take the same path as one in memory. A failed read leaves a short
 * marker, and a parameter that cannot be located is listed without a value.
 */
#include "corva/CallStackParams.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <sys/uio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

#include "corva/CrashDump.h"

namespace corva::detail {
namespace {

constexpr size_t kMaxText = 1024;      // characters shown of a text value
constexpr int kMaxPointerDepth = 8;    // pointer levels followed

// Our names of the base types, as the call stack lists them.
enum class Base { none, void_, char_, wchar, int_, uint, float_, bool_, long_, ulong, unknown };

const char* base_name(Base b) {
  switch (b) {
    case Base::none: return "no_type";
    case Base::void_: return "void";
    case Base::char_: return "char";
    case Base::wchar: return "WCHAR";
    case Base::int_: return "int";
    case Base::uint: return "UINT";
    case Base::float_: return "float";
    case Base::bool_: return "bool";
    case Base::long_: return "long";
    case Base::ulong: return "ULONG";
    default: return "unknown_type";
  }
}

std::string hex_pointer(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
  return buf;
}

// The integrated lookup also follows DW_AT_abstract_origin and DW_AT_specification, so a name kept
// on a declaration or an abstract instance is found too.
std::string die_name(Dwarf_Die* die) {
  Dwarf_Attribute attr;
  if (!dwarf_attr_integrate(die, DW_AT_name, &attr)) return std::string();
  const char* s = dwarf_formstring(&attr);
  return s ? s : "";
}

// False when the DIE has no type attribute, which is how DWARF expresses void; type_record relies
// on this for void pointers.
bool die_type(Dwarf_Die* die, Dwarf_Die* out) {
  Dwarf_Attribute attr;
  return dwarf_attr_integrate(die, DW_AT_type, &attr) && dwarf_formref_die(&attr, out);
}

// "ns::Class<T>" from the chain of scopes that hold the type.
std::string qualified_name(Dwarf_Die* die) {
  std::string name = die_name(die);
  Dwarf_Die* scopes = nullptr;
  const int n = dwarf_getscopes_die(die, &scopes);
  // Entry 0 is the type itself, so the walk starts at 1 and puts each outer scope in front:
  // Vector3<float>, math::Vector3<float>, corva::math::Vector3<float>. Unnamed scopes add nothing,
  // and if the lookup fails the bare name is returned.
  for (int i = 1; i < n; ++i) {
    const int tag = dwarf_tag(&scopes[i]);
    if (tag != DW_TAG_namespace && tag != DW_TAG_class_type && tag != DW_TAG_structure_type &&
        tag != DW_TAG_union_type)
      continue;
    const std::string outer = die_name(&scopes[i]);
    if (!outer.empty()) name = outer + "::" + name;
  }
  std::free(scopes);
  return name;
}

// Describes the type at the end of the chain, with the pointers passed on the way counted in
// depth: const char** gives base char_, depth 2, size 1.
struct TypeRecord {
  bool found = false;
  std::string name;  // full name
  int depth = 0;     // pointer levels
  bool user = false;  // a class, structure or union
  Base base = Base::none;
  uint64_t size = 0;
};

Base base_of(Dwarf_Die* die, uint64_t size) {
  const std::string name = die_name(die);
  Dwarf_Attribute attr;
  Dwarf_Word enc = 0;
  if (dwarf_attr(die, DW_AT_encoding, &attr)) dwarf_formudata(&attr, &enc);
  // Tested by name before the encoding, since on Linux wchar_t is encoded as a signed integer and
  // would otherwise be listed as int.
  if (name == "wchar_t" || name == "char16_t" || name == "char32_t") return Base::wchar;
  switch (enc) {
    case DW_ATE_signed_char:
    case DW_ATE_unsigned_char: return Base::char_;
    case DW_ATE_boolean: return Base::bool_;
    case DW_ATE_float: return size == 4 || size == 8 ? Base::float_ : Base::unknown;
    case DW_ATE_UTF: return Base::wchar;
    case DW_ATE_signed:
      if (size > 8) return Base::unknown;
      return name.find("long") != std::string::npos && size == 8 ? Base::long_ : Base::int_;
    case DW_ATE_unsigned:
      if (size > 8) return Base::unknown;
      return name.find("long") != std::string::npos && size == 8 ? Base::ulong : Base::uint;
    default: return Base::unknown;
  }
}

// Follows qualifiers, typedefs and pointers down to the final type.
TypeRecord type_record(Dwarf_Die* param) {
  TypeRecord r;
  Dwarf_Die type;
  if (!die_type(param, &type)) return r;
  // The bound ends the walk on damaged debug data whose types refer to each other in a circle; the
  // record then stays not found.
  for (int guard = 0; guard < 64; ++guard) {
    const int tag = dwarf_tag(&type);
    if (tag == DW_TAG_const_type || tag == DW_TAG_volatile_type || tag == DW_TAG_typedef ||
        tag == DW_TAG_restrict_type) {
      Dwarf_Die next;
      if (!die_type(&type, &next)) {
        r.found = true, r.base = Base::void_, r.name = "void";  // pointer to const void
        return r;
      }
      type = next;
      continue;
    }
    if (tag == DW_TAG_pointer_type || tag == DW_TAG_reference_type || tag == DW_TAG_rvalue_reference_type) {
      // A reference counts as a pointer level because it is held as an address, so int& is listed
      // as int* and read the same way.
      ++r.depth;
      Dwarf_Die next;
      if (!die_type(&type, &next)) {
        r.found = true, r.base = Base::void_, r.name = "void";
        return r;
      }
      type = next;
      continue;
    }
    Dwarf_Attribute attr;
    Dwarf_Word size = 0;
    if (dwarf_attr_integrate(&type, DW_AT_byte_size, &attr)) dwarf_formudata(&attr, &size);
    r.size = size;
    if (tag == DW_TAG_base_type) {
      r.found = true, r.base = base_of(&type, size), r.name = base_name(r.base);
    } else if (tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type) {
      r.found = true, r.user = true, r.name = qualified_name(&type);
    }
    // Other kinds, such as enumerations and arrays, leave here with found still false.
    return r;
  }
  return r;
}

// Reads a text ending in a zero unit; false when any of it cannot be read.
template <class Unit>
bool read_text(const MemoryReader& mem, uint64_t at, std::basic_string<Unit>& out) {
  Unit chunk[64];
  while (out.size() < kMaxText) {
    // Read unit by unit near a page end, so a text that ends just before an
    // unreadable page still reads.
    size_t units = sizeof chunk / sizeof(Unit);
    // Bytes left in this 4096-byte page. At 0x1FF0 that is 16, so a char chunk shrinks from 64 to
    // 16 units and the next read starts on the page boundary.
    const uint64_t to_page = 4096 - (at & 4095);
    if (to_page < sizeof chunk) units = to_page / sizeof(Unit) ? to_page / sizeof(Unit) : 1;
    if (!mem.Read(at, chunk, units * sizeof(Unit))) return false;
    for (size_t i = 0; i < units; ++i) {
      if (chunk[i] == 0) return true;
      out.push_back(chunk[i]);
      if (out.size() >= kMaxText) return true;
    }
    at += units * sizeof(Unit);
  }
  return true;
}

std::string utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    // Surrogates and values past the Unicode range become U+FFFD, so the output stays valid UTF-8.
    // U+20AC takes the three-byte branch and gives E2 82 AC.
    uint32_t cp = c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c;
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

bool is_library_string(const std::string& name) {
  return name == "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >" ||
         name == "std::basic_string<char, std::char_traits<char>, std::allocator<char> >";
}

// Appends what is found at the address at, outermost first: one entry per pointer level, then the
// value. An int* holding 0x7000 that leads to 5 gives the address, then 5. For a pointer to text
// the quoted text takes the place of the address.
void collect(const MemoryReader& mem, const TypeRecord& t, int depth, uint64_t at, std::vector<std::string>& values) {
  if (depth == 1 && (t.base == Base::char_ || t.base == Base::wchar)) {
    uint64_t p = 0;
    uint32_t probe = 0;
    if (!mem.Read(at, &p, 8) || !mem.Read(p, &probe, 4)) {
      values.push_back("<bad ptr>");
      return;
    }
    if (t.base == Base::char_) {
      std::string s;
      values.push_back(read_text(mem, p, s) ? "\"" + s + "\"" : "<bad string>");
    } else {
      std::u32string s;
      values.push_back(read_text(mem, p, s) ? "\"" + utf8(s) + "\"" : "<bad string>");
    }
    return;
  }
  if (depth == 0 && !t.user) {
    unsigned char b[8] = {};
    // Zero means no usable size: none is recorded, or the value is wider than 8 bytes, like a
    // 16-byte long double. Void adds no entry, so a void* shows just its address.
    const size_t size = t.size && t.size <= 8 ? static_cast<size_t>(t.size) : 0;
    if (size == 0 || !mem.Read(at, b, size)) {
      if (size != 0 || t.base != Base::void_) values.push_back("<bad ptr>");
      return;
    }
    uint64_t u = 0;
    for (size_t i = 0; i < size; ++i) u |= uint64_t(b[i]) << (8 * i);
    // Extends the sign by hand for narrow integers: a two-byte 0xFFFE has bit 15 set, gets ones
    // above it and prints as -2. The size < 8 test also keeps the shift below 64 bits.
    int64_t s = size < 8 && (u >> (8 * size - 1)) & 1 ? static_cast<int64_t>(u | (~uint64_t(0) << (8 * size)))
                                                       : static_cast<int64_t>(u);
    std::ostringstream out;
    switch (t.base) {
      case Base::char_: out << '\'' << static_cast<char>(u) << '\''; break;
      case Base::wchar: out << u; break;
      case Base::int_:
      case Base::long_: out << s; break;
      case Base::uint:
      case Base::ulong: out << u; break;
      case Base::float_:
        if (size == 4) {
          float f;
          std::memcpy(&f, b, 4);
          out << f;
        } else {
          double d;
          std::memcpy(&d, b, 8);
          out << d;
        }
        break;
      case Base::bool_: out << (u ? "true" : "false"); break;
      default: return;
    }
    values.push_back(out.str());
    return;
  }
  if (depth == 0) {
    const std::string alias = type_alias(t.name);
    if (is_library_string(t.name)) {
      uint64_t p = 0, length = 0;
      if (!mem.Read(at, &p, 8) || !mem.Read(at + 8, &length, 8)) {
        values.push_back("<bad ptr>");
        return;
      }
      // The length comes from memory that may be corrupt, so it is capped before it sizes the
      // buffer: 5000 gives 1024 characters.
      std::string s(length < kMaxText ? static_cast<size_t>(length) : kMaxText, '\0');
      values.push_back(s.empty() || mem.Read(p, &s[0], s.size()) ? "\"" + s + "\"" : "<bad string>");
    } else if (alias == "Vector3F" || alias == "Point3F" || alias == "Vector3I" || alias == "Point3I") {
      unsigned char b[12];
      if (!mem.Read(at, b, sizeof b)) {
        values.push_back("<bad ptr>");
        return;
      }
      std::ostringstream out;
      out << '{';
      for (int i = 0; i < 3; ++i) {
        if (i) out << ", ";
        if (alias.back() == 'F') {
          float f;
          std::memcpy(&f, b + 4 * i, 4);
          out << f;
        } else {
          int32_t v;
          std::memcpy(&v, b + 4 * i, 4);
          out << v;
        }
      }
      out << '}';
      values.push_back(out.str());
    }
    return;
  }
  uint64_t p = 0;
  if (!mem.Read(at, &p, 8)) {
    values.push_back("<bad ptr>");
    return;
  }
  values.push_back(hex_pointer(p));
  // A pointer of depth 8 is still followed, while one of depth 9 shows its address alone.
  if (depth <= kMaxPointerDepth) collect(mem, t, depth - 1, p, values);
}

// Serves a value held in a register as if it lay in memory at kSlot, an
// address no real read can have; everything else goes to the process.
class ValueReader : public MemoryReader {
 public:
  // MemoryReader::Read refuses addresses below 4096, which leaves 8 to 15 free for the slot.
  static constexpr uint64_t kSlot = 8;
  ValueReader(const MemoryReader& memory, uint64_t value) : MemoryReader(memory), mMemory(memory), mValue(value) {}
  bool Read(uint64_t address, void* out, size_t bytes) const override {
    if (address >= kSlot && address < kSlot + 8) {
      // A read that begins in the slot must end in it: 4 bytes at kSlot + 4 pass, 8 bytes there
      // fail.
      if (address - kSlot + bytes > 8) return false;
      unsigned char b[8];
      for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(mValue >> (8 * i));
      std::memcpy(out, b + (address - kSlot), bytes);
      return true;
    }
    return mMemory.Read(address, out, bytes);
  }

 private:
  const MemoryReader& mMemory;
  uint64_t mValue;
};

// A register by its DWARF number (x86-64), from the registers of the fault.
bool dwarf_register(const FrameRegisters& frame, unsigned number, uint64_t& value) {
  // The stack pointer comes from the frame itself, so it is known even without a register set; the
  // other numbers need frame.registers.
  if (number == 7) return value = frame.sp, true;
  if (!frame.registers) return false;
  // DWARF 0..16: rax rdx rcx rbx rsi rdi rbp rsp r8..r15 rip, as the
  // kernel's register block orders them.
  static const int kIndex[17] = {13, 12, 14, 11, 9, 8, 10, 15, 0, 1, 2, 3, 4, 5, 6, 7, 16};
  // For example rdi is DWARF 5 and sits at index 8. Numbers above 16, such as the vector
  // registers, are refused, and a parameter kept there is listed without a value.
  if (number > 16 || static_cast<size_t>(kIndex[number]) >= frame.registers->size()) return false;
  value = (*frame.registers)[static_cast<size_t>(kIndex[number])];
  return true;
}

// Where a parameter is: the address of its value, or the value itself when it
// lives in a register or is computed.
struct Location {
  bool is_value = false;
  uint64_t at = 0;
};

// Evaluates the location expressions the compiler gives parameters; false
// for forms whose value we cannot know.
bool evaluate(const Dwarf_Op* ops, size_t n, const FrameRegisters& frame, bool have_base, uint64_t base,
              Dwarf_Addr bias, const MemoryReader& mem, Location& where) {
  // The expression runs on a small stack machine that must end with exactly one entry. With a
  // frame base of 0x7FF0, DW_OP_fbreg -20 leaves 0x7FDC, the address of the parameter.
  std::vector<uint64_t> stack;
  where.is_value = false;
  for (size_t i = 0; i < n; ++i) {
    const Dwarf_Op& op = ops[i];
    const uint8_t atom = op.atom;
    uint64_t reg = 0;
    if (atom >= DW_OP_reg0 && atom <= DW_OP_reg31) {
      // A register is a whole location by itself, so it is accepted only as the sole operation.
      // The result is the register's content, not an address.
      if (n != 1 || !dwarf_register(frame, atom - DW_OP_reg0, reg)) return false;
      where.is_value = true, where.at = reg;
      return true;
    }
    if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
      if (!dwarf_register(frame, atom - DW_OP_breg0, reg)) return false;
      stack.push_back(reg + static_cast<uint64_t>(static_cast<int64_t>(op.number)));
      continue;
    }
    if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) {
      stack.push_back(atom - DW_OP_lit0);
      continue;
    }
    switch (atom) {
      case DW_OP_fbreg:
        // The frame base's own expression is evaluated with have_base false, so it cannot refer to
        // itself.
        if (!have_base) return false;
        stack.push_back(base + static_cast<uint64_t>(static_cast<int64_t>(op.number)));
        break;
      case DW_OP_call_frame_cfa:
        if (!frame.have_cfa) return false;
        stack.push_back(frame.cfa);
        break;
      // Addresses in the debug data are those of the file; bias moves them to where the module is
      // loaded.
      case DW_OP_addr: stack.push_back(op.number + bias); break;
      case DW_OP_const1u:
      case DW_OP_const2u:
      case DW_OP_const4u:
      case DW_OP_const8u:
      case DW_OP_constu:
      case DW_OP_const1s:
      case DW_OP_const2s:
      case DW_OP_const4s:
      case DW_OP_const8s:
      case DW_OP_consts: stack.push_back(op.number); break;
      case DW_OP_plus_uconst:
        if (stack.empty()) return false;
        stack.back() += op.number;
        break;
      case DW_OP_deref: {
        uint64_t v = 0;
        if (stack.empty() || !mem.Read(stack.back(), &v, 8)) return false;
        stack.back() = v;
        break;
      }
      case DW_OP_stack_value:
        if (stack.size() != 1 || i + 1 != n) return false;
        where.is_value = true, where.at = stack.back();
        return true;
      // Skipping an operation not handled here would leave a wrong address and show a false value,
      // so the whole expression is given up.
      default: return false;
    }
  }
  // This also catches an empty expression, which DWARF uses for a parameter that was optimised
  // out.
  if (stack.size() != 1) return false;
  where.at = stack.back();
  return true;
}

}  // namespace

bool MemoryReader::Read(uint64_t address, void* out, size_t bytes) const {
  if (bytes == 0) return true;
  // Refuses the first page, where null and small offsets from it land, and a range that wraps past
  // the end of the address space.
  if (address < 4096 || address + bytes < address) return false;
  if (mPid) {
    iovec local{out, bytes}, remote{reinterpret_cast<void*>(address), bytes};
    // process_vm_readv may transfer fewer bytes than asked, so only the full count is a success.
    return process_vm_readv(static_cast<pid_t>(mPid), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(bytes);
  }
  const uint64_t start = mDump.stack_start, size = mDump.stack.size();
  // Only the dumped stack can be read here, so a pointer to the heap fails. Subtracting avoids
  // overflow: with start 0x7000 and size 0x100, 8 bytes at 0x70F8 fit and 9 do not.
  if (address < start || address - start > size || size - (address - start) < bytes) return false;
  std::memcpy(out, mDump.stack.data() + (address - start), bytes);
  return true;
}

std::string type_alias(const std::string& full_name) {
  static const std::map<std::string, std::string> aliases = {
      {"std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "string"},
      {"std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "string"},
      {"corva::math::Vector3<float>", "Vector3F"},
      {"corva::math::Vector3<int>", "Vector3I"},
      {"corva::math::Point3<float>", "Point3F"},
      {"corva::math::Point3<int>", "Point3I"},
  };
  // Only an exact match is shortened, including the spaces inside the key; any other name comes
  // back unchanged.
  const auto it = aliases.find(full_name);
  return it == aliases.end() ? full_name : it->second;
}

std::string frame_parameters(Dwfl_Module* module, const FrameRegisters& frame, const MemoryReader& memory) {
  if (!module) return std::string();
  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dwfl_module_addrdie(module, frame.pc, &bias);
  if (!cu) return std::string();
  Dwarf_Die* scopes = nullptr;
  const int n = dwarf_getscopes(cu, frame.pc - bias, &scopes);
  Dwarf_Die function;
  bool found = false;
  for (int i = 0; i < n && !found; ++i) {
    // The scopes run from the innermost outwards, so the first subprogram wins. The entry is
    // copied because the array is freed right after.
    if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram) function = scopes[i], found = true;
  }
  std::free(scopes);
  if (!found) return std::string();

  // The frame base most functions' parameters are placed against.
  bool have_base = false;
  uint64_t base = 0;
  Dwarf_Attribute attr;
  if (dwarf_attr_integrate(&function, DW_AT_frame_base, &attr)) {
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    Location where;
    if (dwarf_getlocation_addr(&attr, frame.pc - bias, &ops, &count, 1) == 1 &&
        evaluate(ops, count, frame, false, 0, bias, memory, where) && !where.is_value)
      have_base = true, base = where.at;
  }

  std::string text;
  Dwarf_Die child;
  if (dwarf_child(&function, &child) != 0) return text;
  bool first = true;
  do {
    if (dwarf_tag(&child) != DW_TAG_formal_parameter) continue;
    if (!first) text += ", ";
    first = false;
    const TypeRecord type = type_record(&child);
    // The comma is already written, so a parameter of unresolved type leaves an empty place and
    // the others keep their positions. In this loop continue still moves on to the next sibling.
    if (!type.found) continue;
    text += type_alias(type.name) + std::string(static_cast<size_t>(type.depth), '*') + " " + die_name(&child);
    std::vector<std::string> values;
    Location where;
    Dwarf_Attribute loc;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    if (dwarf_attr(&child, DW_AT_location, &loc) && dwarf_getlocation_addr(&loc, frame.pc - bias, &ops, &count, 1) == 1 &&
        evaluate(ops, count, frame, have_base, base, bias, memory, where)) {
      if (!where.is_value) {
        collect(memory, type, type.depth, where.at, values);
      } else if (type.depth > 0 || !type.user) {
        // The value itself: kept in a scratch word that the reader serves.
        const ValueReader held(memory, where.at);
        collect(held, type, type.depth, ValueReader::kSlot, values);
      }
    }
    // At most two entries are shown, the second in brackets: an int* named count reads int* count
    // = 0x00007FFC00001000(5). For an int** the second is the inner address, and the number is
    // dropped.
    if (!values.empty()) text += " = " + values[0];
    if (values.size() > 1) text += "(" + values[1] + ")";
  } while (dwarf_siblingof(&child, &child) == 0);
  return text;
}

}  // namespace corva::detail
