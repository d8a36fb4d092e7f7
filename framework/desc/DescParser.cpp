/*
 * Reads descriptor text as statements ended by semicolons, turns each into a tree of words and
 * lists, and passes it to ExecuteCommand. The value helpers then turn elements into strings, lists
 * or numbers, replacing names by entries of the define map. Lists own their elements and the map
 * owns its values, so results are cloned or copied out. Nesting depth and the total size of
 * expanded defines are both limited, since a short text could otherwise grow without bound.
 * Failures return false, in many cases with a message in mError.
 */
#include "framework/desc/DescParser.h"

#include "framework/pak/PakInterface.h"
#include "framework/util/StringUtil.h"

#include <cstdio>
#include <utility>
#include <vector>

namespace Pax {

namespace {

bool is_quoted(const std::wstring& text) { return !text.empty() && (text[0] == L'\'' || text[0] == L'"'); }

// The list owns its elements, so they are deleted before the pointers are dropped.
void clear_list(ListDataElement* list) {
  for (DataElement* e : list->mElementVector) delete e;
  list->mElementVector.clear();
}

// ValueToStringList, then every text through `convert` (text, out value) ->
// bool; the first text that does not convert clears out and fails.
template <class T, class Convert>
bool convert_list(DescParserW& parser, const DataElement* element, std::vector<T>& out, Convert convert) {
  out.clear();
  std::vector<std::wstring> texts;
  if (!parser.ValueToStringList(element, texts)) return false;
  for (const std::wstring& text : texts) {
    T value;
    if (!convert(text, value)) {
      out.clear();
      return false;
    }
    out.push_back(value);
  }
  return true;
}

// Levels of lists in the element, itself included (0 for a single value),
// and the number of elements in it, itself included; found without
// recursing.
struct Shape {
  int depth = 0;
  size_t elements = 1;
};
// For (a, (b, c)) the depth is 2 and the count is 5: two lists and three words. ChargeDefineUse
// uses the count and ExpandDefinesAt the depth.
Shape shape_of(const DataElement* element) {
  Shape shape;
  if (!element->mIsList) return shape;
  std::vector<std::pair<const ListDataElement*, int>> pending{{static_cast<const ListDataElement*>(element), 1}};
  while (!pending.empty()) {
    auto [list, depth] = pending.back();
    pending.pop_back();
    if (depth > shape.depth) shape.depth = depth;
    shape.elements += list->mElementVector.size();
    for (const DataElement* e : list->mElementVector)
      if (e->mIsList) pending.emplace_back(static_cast<const ListDataElement*>(e), depth + 1);
  }
  return shape;
}

const wchar_t kTooDeep[] = L"List Nested Too Deeply";
const wchar_t kTooLarge[] = L"Defines Expand Too Large";

}  // namespace

// Deep copy: every element is cloned, so the two lists never share a pointer that both would
// delete.
ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true) {
  for (const DataElement* e : other.mElementVector) mElementVector.push_back(e->Clone());
}

ListDataElement& ListDataElement::operator=(const ListDataElement& other) {
  if (this == &other) return *this;
  // The clones are made before the old elements go, so assigning from a list nested inside this
  // one still works.
  std::vector<DataElement*> copy;
  for (const DataElement* e : other.mElementVector) copy.push_back(e->Clone());
  clear_list(this);
  mElementVector = std::move(copy);
  return *this;
}

ListDataElement::~ListDataElement() {
  // Nested lists hand their elements up before they are deleted, so each
  // delete below frees at most one level.
  std::vector<DataElement*> pending = std::move(mElementVector);
  mElementVector.clear();
  while (!pending.empty()) {
    DataElement* e = pending.back();
    pending.pop_back();
    if (e->mIsList) {
      auto* list = static_cast<ListDataElement*>(e);
      pending.insert(pending.end(), list->mElementVector.begin(), list->mElementVector.end());
      // Emptied so that deleting this list does not free the elements that now wait in pending.
      list->mElementVector.clear();
    }
    delete e;
  }
}

DescParserW::~DescParserW() {
  for (auto& define : mDefineMap) delete define.second;
}

// Always returns false, so a caller can record the message and fail in one statement.
bool DescParserW::Error(const std::wstring& message) {
  mError = message;
  return false;
}

// Names are matched without regard to case, which requires the map's keys to be in upper case. The
// map keeps ownership of the result.
DataElement* DescParserW::LookUpDefine(const std::wstring& name) {
  auto it = mDefineMap.find(WStringToUpper(name));
  return it == mDefineMap.end() ? nullptr : it->second;
}

bool DescParserW::ChargeDefineUse(const DataElement* value) {
  const size_t elements = shape_of(value).elements;
  // Comparing with what is left, rather than adding first, avoids overflow. It relies on
  // mExpandedElements never passing the maximum.
  if (elements > kMaxExpandedElements - mExpandedElements) {
    // Uses up the budget, so every later charge fails too: even a single word counts as one
    // element.
    mExpandedElements = kMaxExpandedElements;
    return Error(kTooLarge);
  }
  mExpandedElements += elements;
  return true;
}

// Runs the statements in order and stops at the first that fails; the ones before it have already
// taken effect. A file that cannot be opened returns false with mError empty.
bool DescParserW::LoadDescriptorFile(const std::string& path) {
  mCurrentLineNum = 0;
  int line_counter = 0;
  mError.clear();
  paklib::PakFile* file = paklib::PakOpen(path, "rb");
  if (!file) return false;

  enum { BYTES, UTF16_LE, UTF16_BE } mode = BYTES;
  uint8_t mark[2] = {0, 0};
  bool got = paklib::PakRead(mark, 1, 2, file) == 2;
  // A two-byte mark selects UTF-16 and its byte order. Without one, the file is rewound so those
  // bytes are read as text.
  if (got && mark[0] == 0xFF && mark[1] == 0xFE) mode = UTF16_LE;
  else if (got && mark[0] == 0xFE && mark[1] == 0xFF) mode = UTF16_BE;
  else paklib::PakSeek(file, 0, SEEK_SET);

  // -1 at the end of the file.
  auto next = [&]() -> long {
    if (mode == BYTES) return paklib::PakGetC(file);
    uint16_t unit = paklib::PakGetWC(file);
    if (unit == 0xFFFF) return -1;
    // Swaps the bytes of a big-endian unit: 0x4100 becomes 0x0041, the letter A.
    if (mode == UTF16_BE) unit = static_cast<uint16_t>((unit >> 8) | (unit << 8));
    return unit;
  };

  bool ok = true;
  bool at_end = false;
  while (!at_end) {
    // Every statement starts with fresh state. As line_start is true again, a # after a semicolon
    // on the same line also opens a comment.
    bool in_single = false, in_double = false, escape = false, line_start = true, comment = false;
    mCurrentLine.clear();
    auto add = [&](wchar_t c) {
      // Keeps the line on which the statement's first character stands, not the blank or comment
      // lines before it.
      if (mCurrentLine.empty()) mCurrentLineNum = line_counter + 1;
      mCurrentLine.push_back(c);
    };
    for (;;) {
      long c = next();
      if (c < 0) {
        at_end = true;
        break;
      }
      if (c == L'\r') continue;
      if (c == L'\n') ++line_counter;
      if (comment) {
        if (c == L'\n') {
          comment = false;
          line_start = true;
        }
        continue;
      }
      if (line_start) {
        if (c == L' ' || c == L'\t' || c == L'\n') continue;
        line_start = false;
        if (c == L'#') {
          comment = true;
          continue;
        }
      }
      if (c == L'\n') {
        // The newline stays in the text as a separator; without it the last word of one line would
        // join the first of the next.
        add(L'\n');
        line_start = true;
        continue;
      }
      wchar_t ch = static_cast<wchar_t>(c);
      if (escape) {
        // The backslash is kept for ParseValuesAt to decode. The pair is only stepped over here,
        // so an escaped quote does not end the string and expose a semicolon inside it.
        add(L'\\');
        add(ch);
        escape = false;
        continue;
      }
      if (ch == L'\\' && (in_single || in_double)) {
        escape = true;
        continue;
      }
      // A quote of one kind is plain text inside the other, so "it's" does not open a
      // single-quoted string.
      if (ch == L'\'' && !in_double) in_single = !in_single;
      else if (ch == L'"' && !in_single) in_double = !in_double;
      else if (ch == L';' && !in_single && !in_double) break;
      add(ch);
    }
    // Also runs for text left at the end of the file, so the last statement needs no semicolon.
    if (!mCurrentLine.empty() && !ParseLine(mCurrentLine)) {
      ok = false;
      break;
    }
  }
  mCurrentLine.clear();
  mCurrentLineNum = 0;
  paklib::PakClose(file);
  return ok;
}

// A statement with no values succeeds and does nothing. Otherwise the first value must be a word,
// as it names the command.
bool DescParserW::ParseLine(const std::wstring& line) {
  ListDataElement list;
  if (!ParseValues(line, &list, false)) return false;
  if (list.mElementVector.empty()) return true;
  if (list.mElementVector[0]->mIsList) return Error(L"Missing Command");
  return ExecuteCommand(&list);
}

// With pos given, parsing starts there and the caller's index is moved along. A text that starts
// inside a list already counts as depth 1.
bool DescParserW::ParseValues(const std::wstring& text, ListDataElement* out, bool in_list, size_t* pos) {
  size_t local = 0;
  return ParseValuesAt(text, out, in_list, pos ? *pos : local, in_list ? 1 : 0);
}

// Splits text into words and lists from i onwards, calling itself for each nested list. Words keep
// their quotes, since later steps use them to tell a string from a define's name: a, (1, 'b c')
// gives a word and a list whose second word is still 'b c' in quotes.
bool DescParserW::ParseValuesAt(const std::wstring& text, ListDataElement* out, bool in_list, size_t& i,
                                int depth) {
  bool in_single = false, in_double = false, escape = false;
  SingleDataElementW* current = nullptr;
  auto add = [&](wchar_t c) {
    if (!current) {
      current = new SingleDataElementW;
      // The element belongs to out from its first character, so an error return leaves nothing to
      // free.
      out->mElementVector.push_back(current);
    }
    current->mString.push_back(c);
  };
  while (i < text.size()) {
    wchar_t c = text[i++];
    if (escape) {
      add(c);
      escape = false;
      continue;
    }
    if (c == L'\'' || c == L'"') {
      if (c == L'\'' && !in_double) in_single = !in_single;
      if (c == L'"' && !in_single) in_double = !in_double;
      add(c);
      continue;
    }
    if (c == L'\\') {
      escape = true;
      continue;
    }
    if (in_single || in_double) {
      add(c);
      continue;
    }
    if (c == L')') {
      // The index is already past the bracket, so the outer call goes on with the text after the
      // list.
      if (in_list) return true;
      return Error(L"Unexpected List End");
    }
    if (c == L'(') {
      // A word directly followed by a bracket, as in a(b), is an error; a blank or comma must come
      // between them.
      if (current) return Error(L"Unexpected List Start");
      if (depth >= kMaxListDepth) return Error(kTooDeep);
      ListDataElement* list = new ListDataElement;
      if (!ParseValuesAt(text, list, true, i, depth + 1)) {
        // The list joins out only after it has parsed, so until then it has to be deleted here.
        delete list;
        return false;
      }
      out->mElementVector.push_back(list);
      continue;
    }
    if (c == L' ' || c == L'\t' || c == L'\n' || c == L',') {
      // Ends the current word. Runs of separators make no empty elements, so a,,b gives two words.
      current = nullptr;
      continue;
    }
    add(c);
  }
  if (in_single) return Error(L"Unterminated Single Quotes");
  if (in_double) return Error(L"Unterminated Double Quotes");
  if (in_list) return Error(L"Unterminated List");
  return true;
}

bool DescParserW::ExpandDefines(const ListDataElement* list, ListDataElement* out) {
  return ExpandDefinesAt(list, out, 1);
}

// Builds an expanded copy: quoted words lose their quotes, literals are cloned and other words are
// replaced by their define. The inserted value is not expanded again. On failure out may hold part
// of the result. Expanding a result again would be wrong, because text that was quoted would now
// look like a name.
bool DescParserW::ExpandDefinesAt(const ListDataElement* list, ListDataElement* out, int depth) {
  clear_list(out);
  for (const DataElement* e : list->mElementVector) {
    if (e->mIsList) {
      if (depth >= kMaxListDepth) return Error(kTooDeep);
      ListDataElement* sub = new ListDataElement;
      // Attached before it is filled, so out owns it even if the nested call fails.
      out->mElementVector.push_back(sub);
      if (!ExpandDefinesAt(static_cast<const ListDataElement*>(e), sub, depth + 1)) return false;
      continue;
    }
    const std::wstring& text = static_cast<const SingleDataElementW*>(e)->mString;
    if (is_quoted(text)) {
      out->mElementVector.push_back(new SingleDataElementW(StripQuotes(text)));
    } else if (StartsLiteral(text)) {
      out->mElementVector.push_back(e->Clone());
    } else {
      DataElement* value = LookUpDefine(text);
      if (!value) return Error(L"Unable to Dereference \"" + text + L"\"");
      // Adds the define's own levels to the current depth: a value two levels deep used at depth 3
      // counts as 5.
      if (depth + shape_of(value).depth > kMaxListDepth) return Error(kTooDeep);
      // Charged before cloning, so a value that exceeds the budget is never copied.
      if (!ChargeDefineUse(value)) return false;
      out->mElementVector.push_back(value->Clone());
    }
  }
  return true;
}

// A name with no define is not an error here and yields its own text, unlike in ExpandDefinesAt. A
// list, given directly or through a define, fails without a message.
bool DescParserW::ValueToString(const DataElement* element, std::wstring& out) {
  out.clear();
  if (element->mIsList) return false;
  const std::wstring& text = static_cast<const SingleDataElementW*>(element)->mString;
  if (!StartsLiteral(text)) {
    if (DataElement* value = LookUpDefine(text)) {
      if (value->mIsList) return false;
      out = StripQuotes(static_cast<SingleDataElementW*>(value)->mString);
      return true;
    }
  }
  out = StripQuotes(text);
  return true;
}

// Accepts a list or the name of a list define. As out is cleared first, element must not lie
// inside it.
bool DescParserW::ValueToList(const DataElement* element, ListDataElement* out) {
  clear_list(out);
  if (element->mIsList) return ExpandDefines(static_cast<const ListDataElement*>(element), out);
  const std::wstring& text = static_cast<const SingleDataElementW*>(element)->mString;
  if (StartsLiteral(text)) return false;
  DataElement* value = LookUpDefine(text);
  if (!value || !value->mIsList) return false;
  if (!ChargeDefineUse(value)) return false;
  *out = *static_cast<ListDataElement*>(value);
  return true;
}

bool DescParserW::ValueToStringList(const DataElement* element, std::vector<std::wstring>& out) {
  out.clear();
  ListDataElement expanded;
  const ListDataElement* list;
  if (element->mIsList) {
    if (!ExpandDefines(static_cast<const ListDataElement*>(element), &expanded)) return false;
    list = &expanded;
  } else {
    const std::wstring& text = static_cast<const SingleDataElementW*>(element)->mString;
    if (StartsLiteral(text)) return false;
    DataElement* value = LookUpDefine(text);
    if (!value) return Error(L"Unable to Dereference \"" + text + L"\"");
    if (!value->mIsList) return false;
    if (!ChargeDefineUse(value)) return false;
    // Points at the stored define without copying it, so its texts are returned as stored, without
    // the expansion a written list gets.
    list = static_cast<ListDataElement*>(value);
  }
  for (const DataElement* e : list->mElementVector) {
    if (e->mIsList) {
      // A nested list cannot be given as one string, so the texts gathered so far are dropped.
      out.clear();
      return false;
    }
    out.push_back(static_cast<const SingleDataElementW*>(e)->mString);
  }
  return true;
}

bool DescParserW::ValueToIntList(const DataElement* element, std::vector<int>& out) {
  return convert_list(*this, element, out, [](const std::wstring& text, int& value) {
    int32_t v;
    if (!WStringToInt(text, v)) return false;
    value = v;
    return true;
  });
}

bool DescParserW::ValueToDoubleList(const DataElement* element, std::vector<double>& out) {
  return convert_list(*this, element, out, WStringToDouble);
}

// Writes a list in bracket form, such as (a, (b, c)). Words are written as stored, with no quotes
// added.
std::wstring DescParserW::ElementToString(const DataElement* element) const {
  if (!element->mIsList) return static_cast<const SingleDataElementW*>(element)->mString;
  // Walks the lists with a stack of its own: each entry is a list and the
  // index of its next element.
  std::wstring out = L"(";
  std::vector<std::pair<const ListDataElement*, size_t>> open{{static_cast<const ListDataElement*>(element), 0}};
  while (!open.empty()) {
    const ListDataElement* list = open.back().first;
    size_t index = open.back().second;
    if (index == list->mElementVector.size()) {
      out += L")";
      open.pop_back();
      continue;
    }
    // Advanced before a nested list is pushed, because the push can move the stack's entries; on
    // return the outer list continues at its next element.
    ++open.back().second;
    if (index) out += L", ";
    const DataElement* item = list->mElementVector[index];
    if (item->mIsList) {
      out += L"(";
      open.emplace_back(static_cast<const ListDataElement*>(item), 0);
    } else {
      out += static_cast<const SingleDataElementW*>(item)->mString;
    }
  }
  return out;
}

// Removes only the kind of quote the text starts with. A quote that follows another is kept, so a
// doubled one leaves a single: 'it''s' becomes it's. Text that does not start with a quote is
// returned unchanged.
std::wstring StripQuotes(const std::wstring& text) {
  if (!is_quoted(text)) return text;
  wchar_t q = text[0];
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == q && (i == 0 || text[i - 1] != q)) continue;
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace Pax
