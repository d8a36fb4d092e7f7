/*
 * Converts, parses and formats text, takes file paths apart and joins them, and asks the file
 * system a few questions. The number parsers clear their output first and report failure through
 * the result, while the formatters answer a failure with an empty string. GetFullPath feeds the
 * working directory to ResolvePath, which joins by text alone and does not look at the disk. The
 * two application data strings are the state kept between calls, and one mutex guards both.
 */
#include "framework/util/StringUtil.h"
#include "corva/File.h"

#include "framework/util/Utils.h"
#include "platform/Files.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <glob.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Pax {

namespace {

bool is_sep(int c) { return c == '/' || c == '\\'; }

size_t last_separator(const std::string& path) {
  size_t a = path.rfind('/');
  size_t b = path.rfind('\\');
  // npos is the largest size_t, so a plain maximum would pick the separator that is absent.
  if (a == std::string::npos) return b;
  if (b == std::string::npos) return a;
  return a > b ? a : b;
}

// Serves narrow and wide text. The output is set to 0 first and written again only after the last
// character has passed, so a failure leaves 0.
template <class Char>
bool parse_int(const std::basic_string<Char>& text, int32_t& out) {
  out = 0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == '-') {
    negative = true;
    i = 1;
  }
  // The magnitude is kept unsigned and checked against the limit of the
  // base, so no step can overflow.
  uint64_t value = 0;
  bool hex = false;
  for (; i < text.size(); ++i) {
    Char c = text[i];
    int digit;
    // The marker counts only as the second character: "0x1F" gives 31, "10x" is refused.
    if (!hex && (c == 'x' || c == 'X') && i == 1 && value == 0) {
      hex = true;
      continue;
    }
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * (hex ? 16 : 10) + digit;
    // A decimal minus sign allows one more, so -2147483648 passes and 2147483648 does not.
    // Hexadecimal may use all 32 bits: 0xFFFFFFFF becomes -1.
    uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    if (value > limit) return false;
  }
  uint32_t bits = static_cast<uint32_t>(value);
  // Negating as unsigned is defined for 0x80000000 too, where negating an int32_t would overflow.
  if (negative) bits = 0u - bits;
  out = static_cast<int32_t>(bits);
  return true;
}

std::string g_app_data_folder;
std::mutex g_app_data_mutex;

}  // namespace

std::wstring StringToWString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  // The unsigned type keeps bytes from 0x80 up from turning negative. UTF-8 is not decoded: the
  // bytes C3 A9 become two characters.
  for (unsigned char c : text) out.push_back(static_cast<wchar_t>(c));
  return out;
}

// Picks one to four bytes by the size of the code point; U+20AC takes three, E2 82 AC. A single
// surrogate, or a value from 0x110000 on, makes the whole result empty, not just that character.
std::string WStringToString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    uint32_t c = static_cast<uint32_t>(wc);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) return std::string();
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x110000) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      return std::string();
    }
  }
  return out;
}

std::wstring WStringToUpper(const std::wstring& text) {
  std::wstring out(text);
  // Maps one character to one character by the current C locale, so the length cannot change.
  for (wchar_t& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return out;
}

std::string StringToLower(const std::string& text) {
  std::string out(text);
  // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Moves both ends inward. The comparison of b and e stops the loops on text that is all blanks,
// which gives an empty string.
std::string Trim(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  return text.substr(b, e - b);
}

bool StringToInt(const std::string& text, int32_t& out) { return parse_int(text, out); }
bool WStringToInt(const std::wstring& text, int32_t& out) { return parse_int(text, out); }

// Reads "12.34" as 1, 12, 12.3, 12.34, with weight falling to a tenth after each fraction digit.
// The decimal point is "." whatever the locale, and a second one is refused.
bool WStringToDouble(const std::wstring& text, double& out) {
  out = 0;
  if (text.empty()) return false;
  size_t i = 0;
  bool negative = false;
  if (text[0] == L'-') {
    negative = true;
    i = 1;
  }
  double value = 0;
  bool fraction = false;
  double weight = 0.1;
  for (; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c == L'.' && !fraction) {
      fraction = true;
    } else if (c >= L'0' && c <= L'9') {
      if (fraction) {
        value += (c - L'0') * weight;
        weight /= 10;
      } else {
        value = value * 10 + (c - L'0');
      }
    } else {
      return false;
    }
  }
  out = negative ? -value : value;
  return true;
}

bool StartsLiteral(const std::wstring& text) {
  if (text.empty()) return false;
  wchar_t c = text[0];
  return (c >= L'0' && c <= L'9') || c == L'-' || c == L'+' || c == L'\'' || c == L'"';
}

std::wstring GroupDigits(int32_t value) {
  if (value < 0) return std::wstring();
  std::wstring digits = std::to_wstring(value);
  std::wstring out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits left is a multiple of three: 1234567 gets one
    // before index 1 (six left) and index 4 (three left). The test on i keeps "123" from starting
    // with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(L',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string FormatString(const char* format, ...) {
  char small[160];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so the second pass for long text needs its own copy. Both
  // ways out must end that copy.
  va_copy(copy, args);
  int needed = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  std::string out;
  if (needed < 0) {
    va_end(copy);
    return out;
  }
  // needed leaves out the terminator: 159 characters still fit the 160-byte array, 160 go to the
  // heap buffer.
  if (static_cast<size_t>(needed) < sizeof small) {
    out.assign(small, static_cast<size_t>(needed));
  } else {
    std::vector<char> buffer(static_cast<size_t>(needed) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    out.assign(buffer.data(), static_cast<size_t>(needed));
  }
  va_end(copy);
  return out;
}

std::wstring FormatWideString(const wchar_t* format, ...) {
  // vswprintf reports only that the text did not fit, so the buffer grows
  // by doubling until it does.
  size_t size = 160;
  for (;;) {
    std::vector<wchar_t> buffer(size + 1);
    va_list args;
    // Restarted in every round, because the list cannot be used again after vswprintf has walked
    // it.
    va_start(args, format);
    int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    if (written >= 0) return std::wstring(buffer.data(), static_cast<size_t>(written));
    // A character that cannot be converted gives a negative result too, so the growth has to end.
    // The last try has size 83886080, the first doubling of 160 to pass 2^26.
    if (size >= (size_t(1) << 26)) return std::wstring();
    size *= 2;
  }
}

namespace {
// A numeric character reference without its "&" and ";" ("#10", "#x0A"): the
// character it names, or `fallback` when it names none.
wchar_t DecodeCharReference(const std::wstring& name, wchar_t fallback) {
  // Index 0 holds the "#".
  size_t i = 1;
  int base = 10;
  if (i < name.size() && (name[i] == L'x' || name[i] == L'X')) {
    base = 16;
    ++i;
  }
  if (i == name.size()) return fallback;
  uint32_t code = 0;
  for (; i < name.size(); ++i) {
    wchar_t c = name[i];
    uint32_t digit;
    if (c >= L'0' && c <= L'9') digit = uint32_t(c - L'0');
    else if (base == 16 && c >= L'a' && c <= L'f') digit = uint32_t(c - L'a' + 10);
    else if (base == 16 && c >= L'A' && c <= L'F') digit = uint32_t(c - L'A' + 10);
    else return fallback;
    code = code * uint32_t(base) + digit;
    // Checked after each digit, so the next step, at most 0x10FFFF * 16 + 15, still fits 32 bits.
    if (code > 0x10FFFF) return fallback;
  }
  // One surrogate would make WStringToString return an empty string for the whole text.
  if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return fallback;
  return wchar_t(code);
}
}  // namespace

// Makes one pass and does not look at its own output again, so "&amp;lt;" gives "&lt;". An "&"
// with no ";" after it stays as it is.
std::wstring DecodeXmlEntities(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c != L'&') {
      out.push_back(c);
      continue;
    }
    size_t semi = text.find(L';', i + 1);
    if (semi == std::wstring::npos) {
      out.push_back(c);
      continue;
    }
    std::wstring name = text.substr(i + 1, semi - i - 1);
    // Also the result for a name not listed below: "&foo;" becomes a single "&".
    wchar_t decoded = L'&';
    if (name == L"lt") decoded = L'<';
    else if (name == L"amp") decoded = L'&';
    else if (name == L"gt") decoded = L'>';
    else if (name == L"quot") decoded = L'"';
    else if (name == L"apos") decoded = L'\'';
    else if (name == L"nbsp") decoded = L' ';
    else if (name == L"cr") decoded = L'\n';
    else if (name.size() > 1 && name[0] == L'#') decoded = DecodeCharReference(name, decoded);
    out.push_back(decoded);
    i = semi;
  }
  return out;
}

std::string GetDirectXErrorText(int32_t result) {
  struct Name {
    uint32_t code;
    const char* text;
  };
  static const Name names[] = {
      {0x00000000u, "S_OK"},
      {0x00000001u, "S_FALSE"},
      {0x80004001u, "E_NOTIMPL"},
      {0x80004005u, "E_FAIL"},
      {0x8007000Eu, "E_OUTOFMEMORY"},
      {0x80070057u, "E_INVALIDARG"},
      {0x8876017Cu, "D3DERR_OUTOFVIDEOMEMORY"},
      {0x88760827u, "D3DERR_DRIVERINTERNALERROR"},
      {0x88760866u, "D3DERR_NOTFOUND"},
      {0x88760867u, "D3DERR_MOREDATA"},
      {0x88760868u, "D3DERR_DEVICELOST"},
      {0x88760869u, "D3DERR_DEVICENOTRESET"},
      {0x8876086Au, "D3DERR_NOTAVAILABLE"},
      {0x8876086Bu, "D3DERR_INVALIDDEVICE"},
      {0x8876086Cu, "D3DERR_INVALIDCALL"},
      {0x8876086Du, "D3DERR_DRIVERINVALIDCALL"},
      {0x8876086Eu, "D3DERR_WASSTILLDRAWING"},
      {0x0876086Fu, "D3DOK_NOAUTOGEN"},
  };
  // Failure codes have the top bit set and are negative as int32_t; the table holds them unsigned.
  uint32_t code = static_cast<uint32_t>(result);
  for (const Name& n : names)
    if (n.code == code) return n.text;
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%08X", code);
  return buffer;
}

// The folder is cut off first, so a dot in a folder name is not taken for an extension. Only the
// last dot counts: "x.tar.gz" gives "x.tar".
std::string GetFileName(const std::string& path, bool without_extension) {
  size_t sep = last_separator(path);
  std::string name = sep == std::string::npos ? path : path.substr(sep + 1);
  if (without_extension) {
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
  }
  return name;
}

// "a/b.txt" gives "a", or "a/" with the separator; a bare file name gives an empty string.
std::string GetFileDirectory(const std::string& path, bool with_separator) {
  size_t sep = last_separator(path);
  if (sep == std::string::npos) return std::string();
  return path.substr(0, with_separator ? sep + 1 : sep);
}

std::string RemoveTrailingSlash(const std::string& path) {
  // Takes off one separator, so "a//" becomes "a/" and "/" becomes empty.
  if (!path.empty() && is_sep(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

void NormalizeFilePath(std::string& path) {
  for (char& c : path) {
    if (c == '\\') c = '/';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
}

// Walks the components of path and applies them to base. "../img/a.png" on "/game/bin" shortens
// the base to "/game/", extends it to "/game/img/" and then appends "a.png". Only components
// followed by a separator are examined; what comes after the last one is appended as it stands.
std::string ResolvePath(const std::string& path, const std::string& base_in) {
  // A drive letter or a leading "/" marks an absolute path, which is returned untouched,
  // separators included.
  if (path.size() >= 2 && path[1] == ':') return path;
  if (!path.empty() && path[0] == '/') return path;

  // One backslash in either input makes the whole result use backslashes.
  const char sep = (path.find('\\') != std::string::npos || base_in.find('\\') != std::string::npos) ? '\\' : '/';
  std::string base = base_in;
  std::string drive;
  if (base.size() >= 2 && base[1] == ':') {
    // The drive is set aside so that ".." cannot remove it, and put back at the end.
    drive = base.substr(0, 2);
    base.erase(0, 2);
  }
  if (!base.empty() && !is_sep(base.back())) base.push_back(sep);

  std::string rest = path;
  while (!base.empty()) {
    size_t first = rest.find_first_of("/\\");
    if (first == std::string::npos) break;
    std::string component = rest.substr(0, first);
    rest.erase(0, first + 1);
    if (component == "..") {
      // base ends with a separator; find its last component.
      std::string trimmed = base.substr(0, base.size() - 1);
      size_t prev = last_separator(trimmed);
      std::string last = prev == std::string::npos ? trimmed : trimmed.substr(prev + 1);
      // A relative base that already ends in ".." has no name to remove, so it climbs one level
      // further.
      if (last == "..") {
        base += "..";
        base.push_back(sep);
      } else if (trimmed.empty()) {
        // The root: its parent is itself.
      } else {
        // Going up from a single component leaves nothing: "../x.txt" on "data" gives "x.txt".
        // With the base used up, the remaining path is kept as it is.
        base = prev == std::string::npos ? std::string() : base.substr(0, prev + 1);
        if (base.empty()) break;
      }
    } else if (component.empty()) {
      // An empty component here comes from a leading backslash or a doubled separator and restarts
      // at the root, keeping the drive: "\data\x" on "C:\game" gives "C:\data\x".
      base.assign(1, sep);
      break;
    } else if (component == ".") {
      continue;
    } else {
      base += component;
      base.push_back(sep);
    }
  }
  // Without this, base "C:" and path "x" would give "C:x", which is not a path from the root of
  // the drive.
  if (!drive.empty() && base.empty()) base = "/";
  std::string result = drive + base + rest;
  for (char& c : result) {
    if (sep == '\\' && c == '/') c = '\\';
    else if (sep == '/' && c == '\\') c = '/';
  }
  return result;
}

std::string GetFullPath(const std::string& path) { return ResolvePath(path, GetWorkingDirectory()); }

std::string GetWorkingDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size())) return buffer.data();
    // ERANGE means that the buffer was too small, so it is doubled; other errors give an empty
    // string.
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

// Folders count as well as files. A path with "*" or "?" is matched as a pattern, and one match is
// enough.
bool FileExists(const std::string& path) {
  std::string p = corva::slash_path(path);
  if (p.find_first_of("*?") != std::string::npos) {
    glob_t g{};
    int rc = glob(p.c_str(), GLOB_NOSORT, nullptr, &g);
    bool found = rc == 0 && g.gl_pathc > 0;
    globfree(&g);
    return found;
  }
  struct stat st;
  return stat(p.c_str(), &st) == 0;
}

void MakeDirectories(const std::string& path) {
  // Every component is a folder here, the last one too.
  if (!path.empty()) corva::create_directories(path + "/");
}

bool DeleteFolderTree(const std::string& path) {
  if (path.size() < 2) return false;
  return platform::remove_tree(corva::slash_path(path).c_str());
}

void SetAppDataFolder(const std::string& path) {
  if (!IsVistaOrLater()) return;
  std::lock_guard<std::mutex> lock(g_app_data_mutex);
  g_app_data_folder = path;
  // Ends a non-empty folder with a separator so that a name can be appended directly.
  if (!path.empty() && !is_sep(path.back())) g_app_data_folder.push_back('/');
}

std::string GetAppDataFolder() {
  std::lock_guard<std::mutex> lock(g_app_data_mutex);
  // The copy is made while the lock is held, so the caller's string is not affected by a later
  // set.
  return g_app_data_folder;
}

namespace {
// Guarded by g_app_data_mutex, like g_app_data_folder.
std::string g_app_data_subfolder;
}  // namespace

void SetAppDataSubfolder(const std::string& subfolder) {
  std::string kept = subfolder;
  for (char& c : kept)
    if (c == '\\') c = '/';
  const size_t first = kept.find_first_not_of('/');
  // A text of separators alone has no first other character and is erased completely.
  kept.erase(0, first == std::string::npos ? kept.size() : first);
  std::lock_guard<std::mutex> lock(g_app_data_mutex);
  g_app_data_subfolder = kept;
}

std::string GetAppDataSubfolder() {
  std::lock_guard<std::mutex> lock(g_app_data_mutex);
  return g_app_data_subfolder;
}

}  // namespace Pax
