#include "framework/xml/XMLParser.h"

#include "c/g/VectorLevel.h"
#include "framework/pak/PakInterface.h"
#include "framework/util/StringUtil.h"

#include <algorithm>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pax {

namespace {

bool is_space(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f'; }

// Bytes read from the file at a time: a few reads for a large skin, and a
// small file costs no large buffer.
constexpr size_t kBlockSize = 16 * 1024;

// Characters the block reader decodes at a time; a divisor of the byte
// block, so that both run out together for a file of one byte a character.
constexpr size_t kCharBlockSize = 8 * 1024;


// A character that a name, an unquoted value or a text takes as it is:
// neither white space nor a control character, a quote or an angle bracket.
constexpr bool ordinary_char(wchar_t c) { return c > 0x20 && c != L'"' && c != L'<' && c != L'>'; }

// The classes of characters in one look-up: white space, ordinary, and
// ordinary but not "=".
enum : uint8_t { kSpaceClass = 1, kOrdinaryClass = 2, kNameClass = 4 };

struct CharClasses {
  uint8_t of[128] = {};
  constexpr CharClasses() {
    for (int c = 0; c < 128; ++c) {
      const wchar_t w = static_cast<wchar_t>(c);
      uint8_t k = 0;
      if (w == L' ' || w == L'\t' || w == L'\n' || w == L'\r' || w == L'\v' || w == L'\f') k |= kSpaceClass;
      if (ordinary_char(w)) k |= kOrdinaryClass;
      if (ordinary_char(w) && w != L'=') k |= kNameClass;
      of[c] = k;
    }
  }
};
constexpr CharClasses kCharClasses;

inline uint8_t char_class(wchar_t c) {
  if (static_cast<uint32_t>(c) < 128u) return kCharClasses.of[c];
  return c > 0 ? kOrdinaryClass | kNameClass : 0;
}

#if defined(__SSE2__)
static_assert(sizeof(wchar_t) == 4, "four characters to a vector");

inline __m128i load4(const wchar_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline int lanes(__m128i v) { return _mm_movemask_ps(_mm_castsi128_ps(v)); }
// The number of lanes set in a mask of four.
constexpr uint8_t kBitCounts[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
#endif

// The first character from p on that is not ordinary (and, with no_equals,
// not "="), or end.
inline const wchar_t* skip_ordinary(const wchar_t* p, const wchar_t* end, bool no_equals) {
#if defined(__SSE2__)
  // Four characters at a time: above 0x20 (as signed numbers, like the
  // table's classes) and none of the markup characters.
  const __m128i space = _mm_set1_epi32(0x20), quote = _mm_set1_epi32(L'"');
  const __m128i less = _mm_set1_epi32(L'<'), greater = _mm_set1_epi32(L'>');
  const __m128i equals = _mm_set1_epi32(no_equals ? L'=' : L'"');
  while (end - p >= 4) {
    const __m128i v = load4(p);
    const __m128i markup = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(v, quote), _mm_cmpeq_epi32(v, less)),
                                        _mm_or_si128(_mm_cmpeq_epi32(v, greater), _mm_cmpeq_epi32(v, equals)));
    const int ordinary = lanes(_mm_andnot_si128(markup, _mm_cmpgt_epi32(v, space)));
    if (ordinary != 0xF) return p + __builtin_ctz(static_cast<unsigned>(~ordinary));
    p += 4;
  }
#endif
  const uint8_t want = no_equals ? kNameClass : kOrdinaryClass;
  while (p != end && (char_class(*p) & want)) ++p;
  return p;
}

// Decodes the references of a text in place; a text without "&" has none.
// The search is done here: for the short texts of names and values a call
// to the library's search costs more than the search.
void decode_entities(std::wstring& text) {
  const wchar_t* p = text.data();
  const wchar_t* const end = p + text.size();
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi32(L'&');
  for (; end - p >= 4; p += 4)
    if (lanes(_mm_cmpeq_epi32(load4(p), amp))) break;
#endif
  for (; p != end; ++p) {
    if (*p == L'&') {
      text = DecodeXmlEntities(text);
      return;
    }
  }
}

// The first character from p on that is stop, or end; counts the line feeds
// passed.
inline const wchar_t* skip_to(const wchar_t* p, const wchar_t* end, wchar_t stop, int& lines) {
  // The count is kept here and added once: adding to the caller's counter
  // at every step would chain each step to the last through memory.
  int feeds_passed = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi32(stop), feed = _mm_set1_epi32(L'\n');
  while (end - p >= 4) {
    const __m128i v = load4(p);
    const int found = lanes(_mm_cmpeq_epi32(v, wanted));
    const int feeds = lanes(_mm_cmpeq_epi32(v, feed));
    if (found) {
      const int at = __builtin_ctz(static_cast<unsigned>(found));
      lines += feeds_passed + kBitCounts[feeds & ((1 << at) - 1)];
      return p + at;
    }
    feeds_passed += kBitCounts[feeds];
    p += 4;
  }
#endif
  while (p != end && *p != stop) {
    if (*p == L'\n') ++feeds_passed;
    ++p;
  }
  lines += feeds_passed;
  return p;
}

#if defined(__SSE2__)
// The bytes of v that are not ordinary (and, with no_equals, "="), as bits:
// at most 0x20, or markup. Bytes from 0x80 on are ordinary, as the
// characters 0x80 to 0xFF they stand for.
inline int markup_bytes(__m128i v, bool no_equals) {
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v);
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i angles = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>')));
  const __m128i equals = _mm_cmpeq_epi8(v, _mm_set1_epi8(no_equals ? '=' : '"'));
  return _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(low, quote), _mm_or_si128(angles, equals)));
}
#endif

// Makes text hold the n characters from p. A string of that length already
// (the same attribute of the element before, as a rule) is written in
// place, without the library's general replace and copy calls.
inline void assign_chars(std::wstring& text, const wchar_t* p, size_t n) {
  if (text.size() != n) {
    text.assign(p, n);
    return;
  }
  wchar_t* out = &text[0];
  size_t i = 0;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), load4(p + i));
  switch (n - i) {
    case 3: out[i + 2] = p[i + 2]; [[fallthrough]];
    case 2: out[i + 1] = p[i + 1]; [[fallthrough]];
    case 1: out[i] = p[i]; [[fallthrough]];
    default: break;
  }
#else
  for (; i < n; ++i) out[i] = p[i];
#endif
}

// skip_ordinary over bytes that each stand for one character.
inline const uint8_t* skip_ordinary(const uint8_t* p, const uint8_t* end, bool no_equals) {
#if defined(__SSE2__)
  while (end - p >= 16) {
    const int markup = markup_bytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), no_equals);
    if (markup) return p + __builtin_ctz(static_cast<unsigned>(markup));
    p += 16;
  }
#endif
  const uint8_t want = no_equals ? kNameClass : kOrdinaryClass;
  while (p != end && (char_class(static_cast<wchar_t>(*p)) & want)) ++p;
  return p;
}

// The number of bits set in the low sixteen bits of x, without relying on a
// population count instruction.
inline int count_bits16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return static_cast<int>((x + (x >> 8)) & 0x1Fu);
}

// skip_to over bytes that each stand for one character.
inline const uint8_t* skip_to(const uint8_t* p, const uint8_t* end, wchar_t stop, int& lines) {
  int feeds_passed = 0;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(stop)), feed = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted)));
    const unsigned feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, feed)));
    if (found) {
      const int at = __builtin_ctz(found);
      lines += feeds_passed + (feeds ? count_bits16(feeds & ((1u << at) - 1)) : 0);
      return p + at;
    }
    if (feeds) feeds_passed += count_bits16(feeds);
    p += 16;
  }
#endif
  while (p != end && *p != stop) {
    if (*p == '\n') ++feeds_passed;
    ++p;
  }
  lines += feeds_passed;
  return p;
}

// Where the parts of a start tag of the common shape lie in the block, as
// places from the block's start:
//   name (space+ attribute="value")* space* ("/")? ">"
// with names of ordinary characters other than "=" and the values quoted.
struct PlainStartTag {
  static constexpr int kMostAttributes = 32;
  uint32_t name_end;
  // Name start and end, then value start and end, of each attribute.
  uint32_t marks[kMostAttributes][4];
  // Whether a "/" follows the closing quote of each value straight away.
  bool slash_after[kMostAttributes];
  int count;
  // A lone "/" before the ">" after white space.
  bool lone_slash;
  int lines;
};

// Reads a start tag of the common shape from p, just after its "<", to its
// ">" within the block that starts at base and ends at end; the ">" or null
// when the tag has another shape or does not end in the block (then nothing
// is taken). Whatever the shape leaves out (bare or unquoted attributes,
// white space around "=", a tag that opens a comment, ends a tag or is an
// instruction, markup or control characters outside the quotes) goes to the
// reader that takes each character as the plain loop does. The block holds
// characters, or bytes that each stand for the character of their value.
template <class Char>
inline const Char* scan_plain_start_tag(const Char* base, const Char* p, const Char* end, PlainStartTag& tag) {
  const auto at = [base](const Char* q) { return static_cast<uint32_t>(q - base); };
  const Char first = *p;
  if (first == '/' || first == '?' || first == '!') return nullptr;
  const Char* const name = p;
  p = skip_ordinary(p, end, true);
  if (p == name || p == end) return nullptr;
  tag.name_end = at(p);
  tag.count = 0;
  tag.lone_slash = false;
  int lines = 0;
  for (;;) {
    wchar_t c = static_cast<wchar_t>(*p);
    if (c == L'>') break;
    if (!(char_class(c) & kSpaceClass)) return nullptr;
    do {
      if (c == L'\n') ++lines;
      if (++p == end) return nullptr;
      c = static_cast<wchar_t>(*p);
    } while (char_class(c) & kSpaceClass);
    if (c == L'>') break;
    if (c == L'/' && p + 1 != end && p[1] == '>') {
      tag.lone_slash = true;
      ++p;
      break;
    }
    if (tag.count == PlainStartTag::kMostAttributes) return nullptr;
    const Char* const attribute = p;
    p = skip_ordinary(p, end, true);
    if (p == attribute || end - p < 3 || p[0] != '=' || p[1] != '"') return nullptr;
    const Char* const value = p + 2;
    p = skip_to(value, end, L'"', lines);
    // The closing quote and two characters after it.
    if (end - p < 3) return nullptr;
    uint32_t* marks = tag.marks[tag.count];
    marks[0] = at(attribute);
    marks[1] = at(value - 2);
    marks[2] = at(value);
    marks[3] = at(p);
    ++p;
    // "/>" straight after the quote: the "/" belongs to the value.
    const bool slash = p[0] == '/' && p[1] == '>';
    tag.slash_after[tag.count++] = slash;
    if (slash) ++p;
  }
  tag.lines = lines;
  return p;
}

}  // namespace

XMLAttributes::XMLAttributes(const XMLAttributes& other)
    : mEntries(other.mEntries.begin(), other.mEntries.begin() + static_cast<std::ptrdiff_t>(other.mCount)),
      mCount(other.mCount),
      mSorted(other.mSorted),
      mSortedValid(other.mSortedValid) {}

XMLAttributes& XMLAttributes::operator=(const XMLAttributes& other) {
  if (this == &other) return *this;
  if (mEntries.size() < other.mCount) mEntries.resize(other.mCount);
  for (size_t i = 0; i < other.mCount; ++i) mEntries[i] = other.mEntries[i];
  mCount = other.mCount;
  mSorted = other.mSorted;
  mSortedValid = other.mSortedValid;
  return *this;
}

void XMLAttributes::Sort() const {
  if (mSortedValid) return;
  mSorted.resize(mCount);
  for (size_t i = 0; i < mCount; ++i) mSorted[i] = static_cast<uint32_t>(i);
  std::sort(mSorted.begin(), mSorted.end(),
            [this](uint32_t a, uint32_t b) { return mEntries[a].first < mEntries[b].first; });
  mSortedValid = true;
}

size_t XMLAttributes::LowerBound(std::wstring_view name) const {
  size_t low = 0, high = mCount;
  while (low < high) {
    const size_t mid = low + (high - low) / 2;
    if (std::wstring_view(mEntries[mSorted[mid]].first) < name) low = mid + 1;
    else high = mid;
  }
  return low;
}

size_t XMLAttributes::IndexOf(std::wstring_view name) const {
  if (mCount <= kUnsortedMost) {
    for (size_t i = 0; i < mCount; ++i)
      if (SameText(mEntries[i].first, name)) return i;
    return kNone;
  }
  Sort();
  const size_t at = LowerBound(name);
  if (at < mCount && SameText(mEntries[mSorted[at]].first, name)) return mSorted[at];
  return kNone;
}

size_t XMLAttributes::Add(std::wstring_view name) {
  const size_t index = mCount;
  if (index == mEntries.size()) mEntries.emplace_back();
  mEntries[index].first.assign(name);
  if (mCount + 1 <= kUnsortedMost) {
    ++mCount;
    mSortedValid = false;
    return index;
  }
  Sort();
  const size_t at = LowerBound(name);
  mSorted.insert(mSorted.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(index));
  ++mCount;
  return index;
}

XMLAttributes::iterator XMLAttributes::find(std::wstring_view name) {
  Sort();
  const size_t at = LowerBound(name);
  if (at < mCount && SameText(mEntries[mSorted[at]].first, name)) return begin() + static_cast<std::ptrdiff_t>(at);
  return end();
}

XMLAttributes::const_iterator XMLAttributes::find(std::wstring_view name) const {
  Sort();
  const size_t at = LowerBound(name);
  if (at < mCount && SameText(mEntries[mSorted[at]].first, name)) return begin() + static_cast<std::ptrdiff_t>(at);
  return end();
}

std::wstring& XMLAttributes::operator[](std::wstring_view name) {
  size_t index = IndexOf(name);
  if (index == kNone) {
    index = Add(name);
    mEntries[index].second.clear();
  }
  return mEntries[index].second;
}

size_t XMLAttributes::Store(std::wstring_view name, std::wstring_view value, bool& added) {
  size_t index = IndexOf(name);
  added = index == kNone;
  if (added) index = Add(name);
  mEntries[index].second.assign(value);
  return index;
}

size_t XMLAttributes::CommitInOrder(bool& added) {
  const size_t scratch = mCount;
  const size_t found = IndexOf(mEntries[scratch].first);
  added = found == kNone;
  if (!added) {
    mEntries[found].second.swap(mEntries[scratch].second);
    return found;
  }
  if (mCount + 1 <= kUnsortedMost) {
    mSortedValid = false;
  } else {
    Sort();
    const size_t at = LowerBound(mEntries[scratch].first);
    mSorted.insert(mSorted.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint32_t>(scratch));
  }
  ++mCount;
  return scratch;
}

void XMLElement::AddAttribute(const std::wstring& name, const std::wstring& value) {
  bool added;
  mAttributes.Store(name, value, added);
  if (added) mAttributeOrder.push_back(name);
}

void XMLElement::Reset(const std::wstring& section) {
  mType = TYPE_NONE;
  mSection = section;
  mValue.clear();
  mInstruction.clear();
  mAttributes.clear();
  mAttributeOrder.clear();
}

XMLParser::XMLParser() : mPlainRequested(corva::g::vector_level() == corva::g::VectorLevel::scalar) {}

XMLParser::~XMLParser() { Close(); }

void XMLParser::Close() {
  if (mFile) paklib::PakClose(mFile);
  mFile = nullptr;
}

bool XMLParser::OpenFile(const std::string& file_name) {
  Close();
  mPushBack.clear();
  mBufferPos = mBufferEnd = 0;
  mCharPos = mCharEnd = 0;
  mCharStop = STOP_NONE;
  mCharBytes = nullptr;
  mPendingEnd = false;
  mOnlyPlainBytes = true;
  mPlain = mPlainRequested;
  mDepth = 0;
  mFile = paklib::PakOpen(file_name, "r");
  if (!mFile) {
    mLineNumber = 0;
    mHasFailed = true;
    mErrorText = L"Unable to open file " + StringToWString(file_name);
    return false;
  }
  paklib::PakSeek(mFile, 0, SEEK_END);
  int32_t size = paklib::PakTell(mFile);
  paklib::PakSeek(mFile, 0, SEEK_SET);

  // The byte-order mark is read and the file rewound; the UTF-16 reader
  // consumes its mark itself, the UTF-8 reader drops the first U+FEFF.
  mEncoding = ENCODING_SINGLE_BYTE;
  uint8_t head[3] = {0, 0, 0};
  size_t got = size >= 2 ? paklib::PakRead(head, 1, size >= 3 ? 3 : 2, mFile) : 0;
  if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
    mEncoding = ENCODING_UTF16;
  else if (got >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
    mEncoding = ENCODING_UTF8;
  paklib::PakSeek(mFile, 0, SEEK_SET);
  mBufferPos = mBufferEnd = 0;

  mFileName = file_name;
  mSection.clear();
  mErrorText.clear();
  mLineNumber = 1;
  mHasFailed = false;
  mFirstChar = true;
  mByteSwap = false;
  return true;
}

bool XMLParser::FillBuffer() {
  if (!mFile) return false;
  if (mBuffer.empty()) mBuffer.resize(kBlockSize);
  mBufferPos = 0;
  mBufferEnd = paklib::PakRead(mBuffer.data(), 1, mBuffer.size(), mFile);
  return mBufferEnd > 0;
}

bool XMLParser::ReadChar(wchar_t& out, bool& illegal) {
  if (!mPlain) {
    if (mCharPos == mCharEnd && !FillChars(illegal)) return false;
    out = mChars[mCharPos++];
    return true;
  }
  switch (mEncoding) {
    case ENCODING_SINGLE_BYTE: return ReadSingleByte(out);
    case ENCODING_UTF8: return ReadUTF8(out, illegal);
    case ENCODING_UTF16: return ReadUTF16(out);
  }
  return false;
}

bool XMLParser::ReadSingleByte(wchar_t& out) {
  uint8_t b;
  if (!ReadByte(b)) return false;
  out = b;
  return true;
}

bool XMLParser::ReadUTF8(wchar_t& out, bool& illegal) {
  for (;;) {
    uint8_t lead;
    if (!ReadByte(lead)) return false;
    uint32_t value;
    int more;
    if (lead < 0x80) {
      value = lead;
      more = 0;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      value = lead & 0x1F;
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      value = lead & 0x0F;
      more = 2;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      value = lead & 0x07;
      more = 3;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
      value = lead & 0x03;
      more = 4;
    } else {
      illegal = true;
      return false;
    }
    if (more == 1 && lead < 0xC2) {
      illegal = true;
      return false;
    }
    for (int i = 0; i < more; ++i) {
      uint8_t next;
      if (!ReadByte(next) || (next & 0xC0) != 0x80) {
        illegal = true;
        return false;
      }
      if (i == 0 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xF0 && next < 0x90) ||
                     (lead == 0xF8 && next < 0x88))) {
        illegal = true;
        return false;
      }
      value = (value << 6) | (next & 0x3F);
    }
    if ((value >= 0xD800 && value <= 0xDFFF) || value == 0xFFFE || value == 0xFFFF) {
      illegal = true;
      return false;
    }
    if (value == 0xFEFF && mFirstChar) {
      mFirstChar = false;
      continue;
    }
    // Values above U+FFFF are kept whole: wchar_t holds them.
    out = static_cast<wchar_t>(value);
    return true;
  }
}

bool XMLParser::ReadUnit(uint16_t& out) {
  uint8_t b[2];
  if (!ReadByte(b[0]) || !ReadByte(b[1])) return false;
  out = mByteSwap ? static_cast<uint16_t>((b[0] << 8) | b[1]) : static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool XMLParser::ReadUTF16(wchar_t& out) {
  uint16_t unit;
  for (;;) {
    if (!ReadUnit(unit)) return false;
    if (mFirstChar) {
      mFirstChar = false;
      if (unit == 0xFEFF) continue;
      if (unit == 0xFFFE) {
        mByteSwap = true;
        continue;
      }
    }
    break;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // A surrogate pair becomes one wchar_t; a broken pair ends the data.
    uint16_t low;
    if (!ReadUnit(low) || low < 0xDC00 || low > 0xDFFF) return false;
    out = static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
    return true;
  }
  out = unit;
  return true;
}

bool XMLParser::Fail(const wchar_t* message) { return Fail(std::wstring(message)); }

bool XMLParser::Fail(const std::wstring& message) {
  mHasFailed = true;
  mErrorText = message;
  return false;
}

size_t XMLParser::StoreAttribute(XMLElement& e, const std::wstring& name, const std::wstring& value) {
  bool added;
  const size_t index = e.mAttributes.Store(name, value, added);
  if (added) AddToOrder(e, name);
  return index;
}

void XMLParser::AddToOrder(XMLElement& e, const std::wstring& name) {
  if (!mListAttributeOrder) return;
  if (mSpareNames.empty()) {
    e.mAttributeOrder.push_back(name);
  } else {
    e.mAttributeOrder.push_back(std::move(mSpareNames.back()));
    mSpareNames.pop_back();
    e.mAttributeOrder.back() = name;
  }
}

void XMLParser::RecycleNames(XMLElement& e) {
  if (mSpareNames.empty()) {
    e.mAttributeOrder.swap(mSpareNames);
    return;
  }
  for (std::wstring& name : e.mAttributeOrder) mSpareNames.push_back(std::move(name));
  e.mAttributeOrder.clear();
}

bool XMLParser::NextElement(XMLElement* element) {
  return mPlain ? NextElementPlain(element) : NextElementFast(element);
}

bool XMLParser::NextElementPlain(XMLElement* element) {
  for (;;) {
    XMLElement& e = *element;
    RecycleAttributes(e);
    e.Reset(mCopySections ? mSection : std::wstring());
    std::wstring& attr_name = mAttrName;
    std::wstring& attr_value = mAttrValue;
    std::wstring& last_attr_name = mLastAttrName;
    attr_name.clear();
    attr_value.clear();
    last_attr_name.clear();
    bool quoted = false, value_quoted = false, separator = false;
    bool attributes_begun = false, value_mode = false;
    bool self_closing = false;

    auto store_attribute = [&]() {
      last_attr_name = attr_name;
      if (mDecodeEntities) {
        decode_entities(last_attr_name);
        decode_entities(attr_value);
      }
      StoreAttribute(e, last_attr_name, attr_value);
      attr_name.clear();
      attr_value.clear();
      value_mode = false;
    };

    bool complete = false;
    while (!complete) {
      wchar_t c;
      if (!mPushBack.empty()) {
        c = mPushBack.back();
        mPushBack.pop_back();
      } else if (mBufferPos < mBufferEnd && mEncoding != ENCODING_UTF16 &&
                 (mEncoding == ENCODING_SINGLE_BYTE || mBuffer[mBufferPos] < 0x80)) {
        // One byte that is one character, read without the decoders.
        c = mBuffer[mBufferPos++];
      } else {
        bool illegal = false;
        if (!ReadChar(c, illegal)) {
          if (illegal) return Fail(L"Illegal Character");
          if (e.mType != XMLElement::TYPE_NONE) return Fail(L"Unexpected End of File");
          return false;
        }
      }
      if (c == L'\n') ++mLineNumber;

      if (e.mType == XMLElement::TYPE_COMMENT) {
        std::wstring& body = e.mInstruction;
        body.push_back(c);
        size_t n = body.size();
        if (c == L'>' && n >= 3 && body[n - 2] == L'-' && body[n - 3] == L'-') {
          body.erase(n - 3);
          complete = true;
        }
        continue;
      }
      if (e.mType == XMLElement::TYPE_INSTRUCTION) {
        std::wstring* field;
        if (e.mInstruction.empty() && !is_space(c)) field = &e.mValue;
        else field = &e.mInstruction;
        field->push_back(c);
        size_t n = field->size();
        if (c == L'>' && n >= 2 && (*field)[n - 2] == L'?') {
          field->erase(n - 2);
          complete = true;
        }
        continue;
      }

      bool ordinary = false;
      if (c == L'"') {
        quoted = !quoted;
        if (!quoted) value_quoted = true;
        if (e.mType == XMLElement::TYPE_START || e.mType == XMLElement::TYPE_END) continue;
        ordinary = true;
      }
      if (!ordinary && !quoted) {
        if (c == L'<') {
          if (e.mType == XMLElement::TYPE_TEXT) {
            mPushBack.push_back(c);
            complete = true;
            continue;
          }
          if (e.mType == XMLElement::TYPE_NONE) {
            e.mType = XMLElement::TYPE_START;
            continue;
          }
          return Fail(L"Unexpected '<'");
        }
        if (c == L'>') {
          if (e.mType == XMLElement::TYPE_START) {
            value_quoted = false;
            if (attr_name.size() == 1 && attr_name[0] == L'/') {
              attr_name.clear();
              self_closing = true;
            } else {
              if (!attr_name.empty()) store_attribute();
              if (e.mAttributes.empty() && !e.mValue.empty() && e.mValue.back() == L'/') {
                e.mValue.pop_back();
                self_closing = true;
              } else if (!e.mAttributes.empty()) {
                // The attribute stored last, which need not be the last
                // name in file order when a name came twice.
                std::wstring& value = e.mAttributes[last_attr_name];
                if (!value.empty() && value.back() == L'/') {
                  value.pop_back();
                  self_closing = true;
                }
              }
            }
            if (mDepth >= MAX_DEPTH) return Fail(L"Elements Nested Too Deep");
            ++mDepth;
            if (self_closing) {
              // "</name>" is read next, from the back of the push-back list.
              mPushBack.push_back(L'>');
              mPushBack.insert(mPushBack.end(), e.mValue.rbegin(), e.mValue.rend());
              mPushBack.push_back(L'/');
              mPushBack.push_back(L'<');
            }
            if (!mSection.empty()) mSection.push_back(L'/');
            mSection += e.mValue;
            complete = true;
            continue;
          }
          if (e.mType == XMLElement::TYPE_END) {
            size_t slash = mSection.rfind(L'/');
            if (slash == std::wstring::npos && mSection.empty()) return Fail(L"Unexpected End");
            const size_t open = slash == std::wstring::npos ? 0 : slash + 1;
            if (mSection.compare(open, std::wstring::npos, e.mValue) != 0)
              return Fail(L"End '" + e.mValue + L"' Doesn't Match Start '" + mSection.substr(open) + L"'");
            mSection.erase(slash == std::wstring::npos ? 0 : slash);
            --mDepth;
            complete = true;
            continue;
          }
          return Fail(L"Unexpected '>'");
        }
        if (c == L'/' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
          e.mType = XMLElement::TYPE_END;
          continue;
        }
        if (c == L'?' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
          e.mType = XMLElement::TYPE_INSTRUCTION;
          continue;
        }
        if (is_space(c)) {
          if (!e.mValue.empty()) separator = true;
          if (e.mType == XMLElement::TYPE_START && e.mValue.size() == 3 && e.mValue.compare(0, 3, L"!--") == 0)
            e.mType = XMLElement::TYPE_COMMENT;
          continue;
        }
        if (c < 0x21) return Fail(L"Illegal Character");
      }

      // Storing the character.
      if (e.mType == XMLElement::TYPE_NONE) e.mType = XMLElement::TYPE_TEXT;
      if (e.mType == XMLElement::TYPE_START) {
        if (separator) {
          if (!attributes_begun) {
            attributes_begun = true;
            value_mode = false;
          } else if ((value_mode && (!attr_value.empty() || value_quoted)) || (!value_mode && c != L'=')) {
            store_attribute();
          }
          separator = false;
        }
        if (!attributes_begun) {
          e.mValue.push_back(c);
        } else if (c == L'=' && !quoted) {
          value_mode = true;
          value_quoted = false;
        } else if (value_mode) {
          attr_value.push_back(c);
        } else {
          attr_name.push_back(c);
        }
      } else {
        if (separator) {
          e.mValue.push_back(L' ');
          separator = false;
        }
        e.mValue.push_back(c);
      }
    }

    if (!attr_name.empty()) store_attribute();
    if (mDecodeEntities) decode_entities(e.mValue);
    if (e.mType == XMLElement::TYPE_COMMENT) continue;
    return true;
  }
}

// The block reader. The file's bytes are decoded a block of characters at a
// time by the same rules as the plain readers; the element reader then takes
// runs of characters that each state stores or skips alike in one step, and
// every other character as the plain loop does.

bool XMLParser::FillChars(bool& illegal) {
  if (mCharStop == STOP_NONE) DecodeBlock();
  if (mCharPos < mCharEnd) return true;
  // The characters before the stop are all taken: the stop is reported once,
  // and decoding goes on after it at the next read.
  if (mCharStop == STOP_ILLEGAL) illegal = true;
  mCharStop = STOP_NONE;
  return false;
}

void XMLParser::DecodeBlock() {
  if (mChars.empty()) mChars.resize(kCharBlockSize);
  wchar_t* out = mChars.data();
  const size_t capacity = mChars.size();
  size_t n = 0;
  mCharPos = mCharEnd = 0;
  mCharBytes = nullptr;
  // Whether every character so far came from one byte, all in one run of
  // the buffer starting at first.
  bool one_run = mEncoding != ENCODING_UTF16;
  const uint8_t* first = nullptr;
  while (n < capacity) {
    if (mEncoding == ENCODING_UTF16) {
      wchar_t c;
      if (!ReadUTF16(c)) {
        mCharStop = STOP_END;
        break;
      }
      out[n++] = c;
      continue;
    }
    if (mBufferPos == mBufferEnd && !FillBuffer()) {
      mCharStop = STOP_END;
      break;
    }
    const uint8_t* in = mBuffer.data() + mBufferPos;
    const size_t available = std::min(capacity - n, mBufferEnd - mBufferPos);
    size_t i = 0;
    if (mEncoding == ENCODING_SINGLE_BYTE) {
      uint8_t special = 0;
      for (; i < available; ++i) {
        out[n + i] = in[i];
        special |= static_cast<uint8_t>((in[i] & 0x80) | (in[i] == '&'));
      }
      if (special) mOnlyPlainBytes = false;
    } else {
      while (i < available && in[i] < 0x80) {
        out[n + i] = in[i];
        ++i;
      }
    }
    if (n == 0) first = in;
    else if (in != first + n) one_run = false;
    n += i;
    mBufferPos += i;
    if (i == available) continue;
    one_run = false;
    // A byte of a longer UTF-8 sequence.
    wchar_t c;
    bool illegal = false;
    if (!ReadUTF8(c, illegal)) {
      mCharStop = illegal ? STOP_ILLEGAL : STOP_END;
      break;
    }
    out[n++] = c;
  }
  mCharEnd = n;
  if (one_run && n > 0) mCharBytes = first;
}

size_t XMLParser::CommitAttribute(XMLElement& e) {
  if (mDecodeEntities) {
    XMLAttributes::value_type& scratch = e.mAttributes.Scratch();
    decode_entities(scratch.first);
    decode_entities(scratch.second);
  }
  bool added;
  const size_t at = e.mAttributes.Commit(added);
  if (added && mListAttributeOrder) AddToOrder(e, e.mAttributes.InFileOrder(at).first);
  return at;
}

void XMLParser::EnterElement(XMLElement& e, bool pending_end) {
  ++mDepth;
  if (pending_end) {
    mPendingEnd = true;
    assign_chars(mPendingEndName, e.mValue.data(), e.mValue.size());
    // Unless the path is copied into every item, it need not take a name
    // without "/" that the end item takes off again at once: only a name
    // with "/" fails to match itself.
    mPendingInPath = mCopySections || e.mValue.find(L'/') != std::wstring::npos;
  }
  if (!mPendingEnd || mPendingInPath) {
    if (!mSection.empty()) mSection.push_back(L'/');
    mSection += e.mValue;
  }
}

bool XMLParser::ReadPendingEnd(XMLElement& e) {
  mPendingEnd = false;
  e.mType = XMLElement::TYPE_END;
  // The element's string keeps the next pending name.
  e.mValue.swap(mPendingEndName);
  if (!mPendingInPath) {
    // The path never took the name, which matches itself.
    --mDepth;
    if (mDecodeEntities) decode_entities(e.mValue);
    return true;
  }
  size_t slash = mSection.rfind(L'/');
  if (slash == std::wstring::npos && mSection.empty()) return Fail(L"Unexpected End");
  const size_t open = slash == std::wstring::npos ? 0 : slash + 1;
  if (mSection.compare(open, std::wstring::npos, e.mValue) != 0)
    return Fail(L"End '" + e.mValue + L"' Doesn't Match Start '" + mSection.substr(open) + L"'");
  mSection.erase(slash == std::wstring::npos ? 0 : slash);
  --mDepth;
  if (mDecodeEntities) decode_entities(e.mValue);
  return true;
}

bool XMLParser::ReadPlainStartTag(XMLElement& e, bool& got) {
  const wchar_t* const chars = mChars.data();
  const wchar_t* const end = chars + mCharEnd;
  const wchar_t* p = chars + mCharPos;
  int lines = 0;
  while (p != end && is_space(*p)) {
    if (*p == L'\n') ++lines;
    ++p;
  }
  if (end - p < 2 || *p != L'<') return false;
  PlainStartTag tag;
  const wchar_t* closing = nullptr;
  if (mCharBytes) {
    // The same characters as bytes, sixteen to a vector.
    const uint8_t* const bytes = mCharBytes;
    const uint8_t* const found = scan_plain_start_tag(bytes, bytes + (p + 1 - chars), bytes + (end - chars), tag);
    if (found) closing = chars + (found - bytes);
  } else {
    closing = scan_plain_start_tag(chars, p + 1, end, tag);
  }
  if (!closing) return false;
  mLineNumber += lines + tag.lines;
  mCharPos = static_cast<size_t>(closing + 1 - chars);
  e.mType = XMLElement::TYPE_START;
  assign_chars(e.mValue, p + 1, chars + tag.name_end - (p + 1));
  size_t last_attr = 0;
  for (int i = 0; i < tag.count; ++i) {
    const uint32_t* marks = tag.marks[i];
    XMLAttributes::value_type& scratch = e.mAttributes.Scratch();
    assign_chars(scratch.first, chars + marks[0], marks[1] - marks[0]);
    assign_chars(scratch.second, chars + marks[2], marks[3] - marks[2]);
    if (tag.slash_after[i]) scratch.second.push_back(L'/');
    last_attr = CommitAttribute(e);
  }
  // The ">" as the character loop reads it: a lone "/" before it, a "/"
  // ending the name of a tag without attributes, or one ending the value
  // stored last closes the element.
  bool self_closing = tag.lone_slash;
  if (!self_closing) {
    std::wstring& last = e.mAttributes.empty() ? e.mValue : e.mAttributes.InFileOrder(last_attr).second;
    if (!last.empty() && last.back() == L'/') {
      last.pop_back();
      self_closing = true;
    }
  }
  got = false;
  if (mDepth >= MAX_DEPTH) {
    Fail(L"Elements Nested Too Deep");
    return true;
  }
  // The name holds ordinary characters only, so the end item gives it whole.
  EnterElement(e, self_closing);
  if (mDecodeEntities) decode_entities(e.mValue);
  got = true;
  return true;
}

bool XMLParser::NextElementFast(XMLElement* element) {
  for (;;) {
    XMLElement& e = *element;
    RecycleAttributes(e);
    if (mPendingEnd && !mPendingInPath && mCopySections) {
      // Copies of the path were switched on after the start: it takes the
      // name now, as it would have then.
      if (!mSection.empty()) mSection.push_back(L'/');
      mSection += mPendingEndName;
      mPendingInPath = true;
    }
    // As e.Reset, without copying an empty path.
    e.mType = XMLElement::TYPE_NONE;
    if (mCopySections) e.mSection = mSection;
    else e.mSection.clear();
    e.mInstruction.clear();
    // The value keeps its text until here: the item read whole writes over
    // it in place when it has the same length.
    if (mPendingEnd) return ReadPendingEnd(e);
    if (mPushBack.empty() && mCharPos < mCharEnd) {
      bool got;
      if (ReadPlainStartTag(e, got)) return got;
    }
    e.mValue.clear();
    bool again = false;
    const bool got = ReadItemByRuns(e, again);
    if (!again) return got;
  }
}

bool XMLParser::ReadItemByRuns(XMLElement& e, bool& again) {
  // The pending attribute is made in the element's next free entry, which
  // storing it keeps.
  std::wstring* attr_name = nullptr;
  std::wstring* attr_value = nullptr;
  auto next_scratch = [&]() {
    XMLAttributes::value_type& scratch = e.mAttributes.Scratch();
    attr_name = &scratch.first;
    attr_value = &scratch.second;
    attr_name->clear();
    attr_value->clear();
  };
  next_scratch();
  bool quoted = false, value_quoted = false, separator = false;
  bool attributes_begun = false, value_mode = false;
  bool self_closing = false;
  // The attribute stored last, by its place in file order.
  size_t last_attr = 0;

  auto store_attribute = [&]() {
    last_attr = CommitAttribute(e);
    next_scratch();
    value_mode = false;
  };

  // The characters of a start tag from `to` on, each taken as the plain
  // loop takes it, up to one that needs more: "<", ">", a control
  // character, an opening quote right after white space, "/" or "?"
  // opening the name, white space after a name "!--", or the end of the
  // block. Quoted texts are taken whole.
  auto scan_start_tag = [&](const wchar_t* to, const wchar_t* end) {
    while (to != end) {
      const wchar_t c = *to;
      const uint8_t kind = char_class(c);
      if (kind & kSpaceClass) {
        if (!e.mValue.empty()) {
          if (e.mValue.size() == 3 && e.mValue.compare(0, 3, L"!--") == 0) break;
          separator = true;
        }
        if (c == L'\n') ++mLineNumber;
        ++to;
        continue;
      }
      if (c == L'"') {
        if (separator) break;
        std::wstring& field = !attributes_begun ? e.mValue : value_mode ? *attr_value : *attr_name;
        const wchar_t* close = skip_to(to + 1, end, L'"', mLineNumber);
        field.append(to + 1, static_cast<size_t>(close - (to + 1)));
        if (close == end) {
          quoted = true;
          to = end;
          break;
        }
        value_quoted = true;
        to = close + 1;
        continue;
      }
      if (!(kind & kOrdinaryClass)) break;
      if (e.mValue.empty() && (c == L'/' || c == L'?')) break;
      if (separator) {
        if (!attributes_begun) {
          attributes_begun = true;
          value_mode = false;
        } else if (value_mode ? !attr_value->empty() || value_quoted : c != L'=') {
          store_attribute();
        }
        separator = false;
      }
      if (attributes_begun && c == L'=') {
        value_mode = true;
        value_quoted = false;
        ++to;
        continue;
      }
      std::wstring& field = !attributes_begun ? e.mValue : value_mode ? *attr_value : *attr_name;
      const wchar_t* run = skip_ordinary(to + 1, end, attributes_begun);
      field.append(to, static_cast<size_t>(run - to));
      to = run;
    }
    return to;
  };

  PlainStartTag tag;
  bool complete = false;
  while (!complete) {
    wchar_t c;
    if (!mPushBack.empty()) {
      c = mPushBack.back();
      mPushBack.pop_back();
    } else {
      if (mCharPos == mCharEnd) {
        bool illegal = false;
        if (!FillChars(illegal)) {
          if (illegal) return Fail(L"Illegal Character");
          if (e.mType != XMLElement::TYPE_NONE) return Fail(L"Unexpected End of File");
          return false;
        }
      }
      // A run of characters that the current state takes alike: each one
      // would be stored in the same string, or skipped, with no change of
      // state but the line count.
      const wchar_t* const from = mChars.data() + mCharPos;
      const wchar_t* const end = mChars.data() + mCharEnd;
      const wchar_t* to = from;
      bool at_closing = false;
      switch (e.mType) {
        case XMLElement::TYPE_NONE:
          while (to != end && is_space(*to)) {
            if (*to == L'\n') ++mLineNumber;
            ++to;
          }
          if (to != end && *to == L'<') {
            e.mType = XMLElement::TYPE_START;
            const wchar_t* const chars = mChars.data();
            const wchar_t* closing = nullptr;
            if (to + 1 == end) {
            } else if (mCharBytes) {
              // The same characters as bytes, sixteen to a vector.
              const uint8_t* const bytes = mCharBytes;
              const uint8_t* const found =
                  scan_plain_start_tag(bytes, bytes + (to + 1 - chars), bytes + (end - chars), tag);
              if (found) closing = chars + (found - bytes);
            } else {
              closing = scan_plain_start_tag(chars, to + 1, end, tag);
            }
            if (!closing) {
              to = scan_start_tag(to + 1, end);
              break;
            }
            // The tag is taken whole up to its ">", which the code below
            // reads as it reads any other.
            e.mValue.assign(to + 1, chars + tag.name_end);
            attributes_begun = tag.count > 0 || tag.lone_slash;
            for (int i = 0; i < tag.count; ++i) {
              const uint32_t* marks = tag.marks[i];
              attr_name->assign(chars + marks[0], chars + marks[1]);
              attr_value->assign(chars + marks[2], chars + marks[3]);
              if (tag.slash_after[i]) attr_value->push_back(L'/');
              store_attribute();
            }
            if (tag.lone_slash) attr_name->assign(1, L'/');
            mLineNumber += tag.lines;
            to = closing;
            at_closing = true;
          }
          break;
        case XMLElement::TYPE_START:
          if (!quoted) {
            to = scan_start_tag(from, end);
            break;
          }
          [[fallthrough]];
        case XMLElement::TYPE_END: {
          if (separator) break;
          std::wstring* field = &e.mValue;
          if (e.mType == XMLElement::TYPE_START && attributes_begun) field = value_mode ? attr_value : attr_name;
          if (quoted) {
            to = skip_to(from, end, L'"', mLineNumber);
          } else if (e.mType == XMLElement::TYPE_END || attributes_begun) {
            to = skip_ordinary(from, end, e.mType == XMLElement::TYPE_START);
          } else if (!e.mValue.empty()) {
            // An empty name takes "/" and "?" as the kind of the tag.
            to = skip_ordinary(from, end, false);
          }
          field->append(from, static_cast<size_t>(to - from));
          break;
        }
        case XMLElement::TYPE_TEXT:
          if (quoted) {
            if (separator) break;
            to = skip_to(from, end, L'"', mLineNumber);
            e.mValue.append(from, static_cast<size_t>(to - from));
            break;
          }
          for (;;) {
            const wchar_t* word = to;
            while (to != end && is_space(*to)) {
              if (*to == L'\n') ++mLineNumber;
              ++to;
            }
            if (to != word) separator = true;
            word = to;
            to = skip_ordinary(to, end, false);
            if (to == word) break;
            if (separator) {
              e.mValue.push_back(L' ');
              separator = false;
            }
            e.mValue.append(word, static_cast<size_t>(to - word));
          }
          break;
        case XMLElement::TYPE_COMMENT:
          to = skip_to(from, end, L'>', mLineNumber);
          e.mInstruction.append(from, static_cast<size_t>(to - from));
          break;
        case XMLElement::TYPE_INSTRUCTION:
          if (!e.mInstruction.empty()) {
            to = skip_to(from, end, L'>', mLineNumber);
            e.mInstruction.append(from, static_cast<size_t>(to - from));
          } else {
            while (to != end && !is_space(*to) && *to != L'>') ++to;
            e.mValue.append(from, static_cast<size_t>(to - from));
          }
          break;
      }
      if (to != from) {
        mCharPos += static_cast<size_t>(to - from);
        if (!at_closing) continue;
      }
      c = mChars[mCharPos++];
    }
    if (c == L'\n') ++mLineNumber;

    if (e.mType == XMLElement::TYPE_COMMENT) {
      std::wstring& body = e.mInstruction;
      body.push_back(c);
      size_t n = body.size();
      if (c == L'>' && n >= 3 && body[n - 2] == L'-' && body[n - 3] == L'-') {
        body.erase(n - 3);
        complete = true;
      }
      continue;
    }
    if (e.mType == XMLElement::TYPE_INSTRUCTION) {
      std::wstring* field;
      if (e.mInstruction.empty() && !is_space(c)) field = &e.mValue;
      else field = &e.mInstruction;
      field->push_back(c);
      size_t n = field->size();
      if (c == L'>' && n >= 2 && (*field)[n - 2] == L'?') {
        field->erase(n - 2);
        complete = true;
      }
      continue;
    }

    bool ordinary = false;
    if (c == L'"') {
      quoted = !quoted;
      if (!quoted) value_quoted = true;
      if (e.mType == XMLElement::TYPE_START || e.mType == XMLElement::TYPE_END) continue;
      ordinary = true;
    }
    if (!ordinary && !quoted) {
      if (c == L'<') {
        if (e.mType == XMLElement::TYPE_TEXT) {
          mPushBack.push_back(c);
          complete = true;
          continue;
        }
        if (e.mType == XMLElement::TYPE_NONE) {
          e.mType = XMLElement::TYPE_START;
          continue;
        }
        return Fail(L"Unexpected '<'");
      }
      if (c == L'>') {
        if (e.mType == XMLElement::TYPE_START) {
          value_quoted = false;
          if (attr_name->size() == 1 && (*attr_name)[0] == L'/') {
            attr_name->clear();
            self_closing = true;
          } else {
            if (!attr_name->empty()) store_attribute();
            if (e.mAttributes.empty() && !e.mValue.empty() && e.mValue.back() == L'/') {
              e.mValue.pop_back();
              self_closing = true;
            } else if (!e.mAttributes.empty()) {
              // The attribute stored last, which need not be the last
              // name in file order when a name came twice.
              std::wstring& value = e.mAttributes.InFileOrder(last_attr).second;
              if (!value.empty() && value.back() == L'/') {
                value.pop_back();
                self_closing = true;
              }
            }
          }
          if (mDepth >= MAX_DEPTH) return Fail(L"Elements Nested Too Deep");
          // The end item of a self-closing element comes next. A name of
          // ordinary characters reads back as itself, so it is kept and
          // given whole; any other is read again as "</name>" from the back
          // of the push-back list.
          bool plain_name = self_closing && mPushBack.empty();
          for (size_t i = 0; plain_name && i < e.mValue.size(); ++i) plain_name = ordinary_char(e.mValue[i]);
          if (self_closing && !plain_name) {
            mPushBack.push_back(L'>');
            mPushBack.insert(mPushBack.end(), e.mValue.rbegin(), e.mValue.rend());
            mPushBack.push_back(L'/');
            mPushBack.push_back(L'<');
          }
          EnterElement(e, plain_name);
          complete = true;
          continue;
        }
        if (e.mType == XMLElement::TYPE_END) {
          size_t slash = mSection.rfind(L'/');
          if (slash == std::wstring::npos && mSection.empty()) return Fail(L"Unexpected End");
          const size_t open = slash == std::wstring::npos ? 0 : slash + 1;
          if (mSection.compare(open, std::wstring::npos, e.mValue) != 0)
            return Fail(L"End '" + e.mValue + L"' Doesn't Match Start '" + mSection.substr(open) + L"'");
          mSection.erase(slash == std::wstring::npos ? 0 : slash);
          --mDepth;
          complete = true;
          continue;
        }
        return Fail(L"Unexpected '>'");
      }
      if (c == L'/' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
        e.mType = XMLElement::TYPE_END;
        continue;
      }
      if (c == L'?' && e.mType == XMLElement::TYPE_START && e.mValue.empty()) {
        e.mType = XMLElement::TYPE_INSTRUCTION;
        continue;
      }
      if (is_space(c)) {
        if (!e.mValue.empty()) separator = true;
        if (e.mType == XMLElement::TYPE_START && e.mValue.size() == 3 && e.mValue.compare(0, 3, L"!--") == 0)
          e.mType = XMLElement::TYPE_COMMENT;
        continue;
      }
      if (c < 0x21) return Fail(L"Illegal Character");
    }

    // Storing the character.
    if (e.mType == XMLElement::TYPE_NONE) e.mType = XMLElement::TYPE_TEXT;
    if (e.mType == XMLElement::TYPE_START) {
      if (separator) {
        if (!attributes_begun) {
          attributes_begun = true;
          value_mode = false;
        } else if ((value_mode && (!attr_value->empty() || value_quoted)) || (!value_mode && c != L'=')) {
          store_attribute();
        }
        separator = false;
      }
      if (!attributes_begun) {
        e.mValue.push_back(c);
      } else if (c == L'=' && !quoted) {
        value_mode = true;
        value_quoted = false;
      } else if (value_mode) {
        attr_value->push_back(c);
      } else {
        attr_name->push_back(c);
      }
    } else {
      if (separator) {
        e.mValue.push_back(L' ');
        separator = false;
      }
      e.mValue.push_back(c);
    }
  }

  if (!attr_name->empty()) store_attribute();
  if (mDecodeEntities) decode_entities(e.mValue);
  // A comment gives no item: the caller reads on.
  again = e.mType == XMLElement::TYPE_COMMENT;
  return !again;
}

}  // namespace Pax
