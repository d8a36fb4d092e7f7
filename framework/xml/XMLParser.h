#pragma once
// The framework's pull parser of XML-like files, read through the pak layer.
// Each call hands out one start tag, end tag, text run or processing
// instruction; comments are skipped. The encoding comes from a byte-order
// mark: UTF-16 (either order), UTF-8, or one byte per character without one.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace paklib {
struct PakFile;
}

namespace Pax {

// The attributes of one element: a map from name to value, iterated in the
// order of the names (compared character by character), that also keeps the
// order in which the names came. Entries are kept in one vector and their
// strings are reused after a clear, so that filling it again for the next
// element does not allocate. The order of the names is built when first
// looked up or iterated after a change, also through a const reference: two
// threads reading one element at once need a lock, as for a change.
class XMLAttributes {
 public:
  using value_type = std::pair<std::wstring, std::wstring>;

  template <class Entry>
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = XMLAttributes::value_type;
    using difference_type = std::ptrdiff_t;
    using pointer = Entry*;
    using reference = Entry&;

    Iterator() = default;
    Iterator(const uint32_t* at, Entry* entries) : mAt(at), mEntries(entries) {}
    reference operator*() const { return mEntries[*mAt]; }
    pointer operator->() const { return &mEntries[*mAt]; }
    Iterator& operator++() {
      ++mAt;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++mAt;
      return old;
    }
    Iterator& operator--() {
      --mAt;
      return *this;
    }
    Iterator& operator+=(difference_type n) {
      mAt += n;
      return *this;
    }
    Iterator operator+(difference_type n) const { return Iterator(mAt + n, mEntries); }
    difference_type operator-(const Iterator& other) const { return mAt - other.mAt; }
    reference operator[](difference_type n) const { return mEntries[mAt[n]]; }
    bool operator==(const Iterator& other) const { return mAt == other.mAt; }
    bool operator!=(const Iterator& other) const { return mAt != other.mAt; }
    bool operator<(const Iterator& other) const { return mAt < other.mAt; }

   private:
    const uint32_t* mAt = nullptr;
    Entry* mEntries = nullptr;
  };
  using iterator = Iterator<value_type>;
  using const_iterator = Iterator<const value_type>;

  XMLAttributes() = default;
  XMLAttributes(const XMLAttributes& other);
  XMLAttributes& operator=(const XMLAttributes& other);
  XMLAttributes(XMLAttributes&&) = default;
  XMLAttributes& operator=(XMLAttributes&&) = default;

  iterator begin() {
    Sort();
    return iterator(mSorted.data(), mEntries.data());
  }
  iterator end() {
    Sort();
    return iterator(mSorted.data() + mCount, mEntries.data());
  }
  const_iterator begin() const {
    Sort();
    return const_iterator(mSorted.data(), mEntries.data());
  }
  const_iterator end() const {
    Sort();
    return const_iterator(mSorted.data() + mCount, mEntries.data());
  }
  iterator find(std::wstring_view name);
  const_iterator find(std::wstring_view name) const;
  size_t count(std::wstring_view name) const { return IndexOf(name) == kNone ? 0 : 1; }
  // The value of the name, made empty first when the name is new.
  std::wstring& operator[](std::wstring_view name);
  bool empty() const { return mCount == 0; }
  size_t size() const { return mCount; }
  void clear() {
    mCount = 0;
    mSorted.clear();
    mSortedValid = true;
  }

  // The entries in the order their names came first.
  const value_type& InFileOrder(size_t index) const { return mEntries[index]; }
  value_type& InFileOrder(size_t index) { return mEntries[index]; }
  // Stores a value under a name: a name already present keeps its place and
  // takes the new value. The entry's place in file order; added tells
  // whether the name was new.
  size_t Store(std::wstring_view name, std::wstring_view value, bool& added);
  // The entry after the stored ones, whose strings a reader may fill and
  // then store with Commit (valid until the next store or clear).
  value_type& Scratch() {
    if (mCount == mEntries.size()) mEntries.emplace_back();
    return mEntries[mCount];
  }
  // Stores the scratch entry's name and value as Store does; the scratch
  // strings are left holding unspecified text.
  size_t Commit(bool& added) {
    if (mCount >= kUnsortedMost) return CommitInOrder(added);
    // Few names are looked up one by one and sorted only when iterated.
    const size_t scratch = mCount;
    const std::wstring& name = mEntries[scratch].first;
    for (size_t i = 0; i < scratch; ++i) {
      if (SameText(mEntries[i].first, name)) {
        added = false;
        mEntries[i].second.swap(mEntries[scratch].second);
        return i;
      }
    }
    added = true;
    mSortedValid = false;
    ++mCount;
    return scratch;
  }
  // Hands the entries over in file order by exchanging storage: out ends
  // with exactly size() entries, and the strings it held before stay here
  // for later entries. The store is left empty.
  void HandOver(std::vector<value_type>& out) {
    mEntries.swap(out);
    // The spare entries past the stored ones go back with the strings that
    // came in exchange.
    while (out.size() > mCount) {
      mEntries.push_back(std::move(out.back()));
      out.pop_back();
    }
    clear();
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);
  // Equal texts, compared in place: names are short, so a plain loop beats
  // a library call.
  static bool SameText(const std::wstring& a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // Up to this many names are looked up one by one and sorted only when
  // iterated; more keep their order at every store.
  static constexpr size_t kUnsortedMost = 8;
  // The entry of the name in file order, or kNone.
  size_t IndexOf(std::wstring_view name) const;
  // The place in mSorted where the name is or would go (mSorted valid).
  size_t LowerBound(std::wstring_view name) const;
  // Makes mSorted hold every entry in the order of the names.
  void Sort() const;
  // Commit with the order of the names kept at every store.
  size_t CommitInOrder(bool& added);
  // The entry for a new name, at the end of file order.
  size_t Add(std::wstring_view name);

  // Entries in file order; those from mCount on keep their strings' storage
  // for later elements.
  std::vector<value_type> mEntries;
  size_t mCount = 0;
  // Indexes into mEntries, ordered by name, when mSortedValid.
  mutable std::vector<uint32_t> mSorted;
  mutable bool mSortedValid = true;
};

class XMLElement {
 public:
  enum Type {
    TYPE_NONE = 0,
    TYPE_START = 1,
    TYPE_END = 2,
    TYPE_TEXT = 3,
    TYPE_INSTRUCTION = 4,
    TYPE_COMMENT = 5,
  };

  int32_t mType = TYPE_NONE;
  // Names of the open elements joined by "/" when the element was read.
  std::wstring mSection;
  // Element name, end-tag name, text, or instruction target.
  std::wstring mValue;
  // The rest of an instruction, or a comment's body.
  std::wstring mInstruction;
  XMLAttributes mAttributes;
  // Attribute names in the order of the file (each once).
  std::vector<std::wstring> mAttributeOrder;

  // Stores a value; a name already present keeps its place and takes the
  // new value.
  void AddAttribute(const std::wstring& name, const std::wstring& value);
  void Reset(const std::wstring& section);
};

class XMLParser {
 public:
  // The deepest nesting of elements a file may have; a start tag below it
  // fails with "Elements Nested Too Deep".
  static constexpr int MAX_DEPTH = 1024;

  enum Encoding {
    ENCODING_SINGLE_BYTE,
    ENCODING_UTF8,
    ENCODING_UTF16,
  };

  XMLParser();
  virtual ~XMLParser();
  XMLParser(const XMLParser&) = delete;
  XMLParser& operator=(const XMLParser&) = delete;

  bool OpenFile(const std::string& file_name);
  // False at the end of the input and on failure (see HasFailed).
  bool NextElement(XMLElement* element);

  bool HasFailed() const { return mHasFailed; }
  std::wstring GetErrorText() const { return mErrorText; }
  std::string GetFileName() const { return mFileName; }
  int GetLineNumber() const { return mLineNumber; }
  Encoding GetEncoding() const { return mEncoding; }
  // Number of elements open after the last item.
  int GetDepth() const { return mDepth; }

  // Whether each element receives a copy of the enclosing path (the default).
  // Readers that follow the open elements themselves switch it off, so that
  // reading a deep file does not copy the whole path for every item.
  void SetCopySections(bool copy) { mCopySections = copy; }
  // Whether each element lists its attribute names in file order in
  // mAttributeOrder (the default). Readers that take the attributes in file
  // order from the attribute store itself switch it off.
  void SetListAttributeOrder(bool list) { mListAttributeOrder = list; }
  // Whether names, texts and attribute values come with their entity and
  // character references decoded (the default). A reader that decodes the
  // bytes of a file read byte by byte itself switches it off and decodes the
  // references after the bytes.
  void SetDecodeEntities(bool decode) { mDecodeEntities = decode; }
  // Whether the next open reads with the plain loop that takes the file one
  // character at a time, rather than decoding it a block at a time and taking
  // runs of ordinary characters whole. Both give the same items, errors and
  // line numbers. The plain loop is the default when the process's vector
  // level is plain (CORVA_SIMD=0).
  void SetPlainLoops(bool plain) { mPlainRequested = plain; }

  // Whether every byte of a file read one byte per character was, as far as
  // the parser has read it, below 0x80 and not "&"; false when unknown (the
  // plain loop, other encodings). A reader that decodes such files' texts
  // itself can then take them as they are.
  bool OnlyPlainBytesSoFar() const { return !mPlain && mEncoding == ENCODING_SINGLE_BYTE && mOnlyPlainBytes; }

  // One character from the file by the detected encoding; false at the end
  // of the data, or with illegal set for malformed UTF-8.
  bool ReadChar(wchar_t& out, bool& illegal);

 private:
  bool ReadByte(uint8_t& out) {
    if (mBufferPos == mBufferEnd && !FillBuffer()) return false;
    out = mBuffer[mBufferPos++];
    return true;
  }
  bool FillBuffer();
  // The element reader that takes one character at a time, and the one that
  // takes runs of characters from the decoded block.
  bool NextElementPlain(XMLElement* element);
  bool NextElementFast(XMLElement* element);
  // The end item of a self-closing element read by the block reader.
  bool ReadPendingEnd(XMLElement& element);
  // The block reader's item after the element is made ready and the forms
  // read whole are ruled out; again tells that a comment was read instead.
  bool ReadItemByRuns(XMLElement& element, bool& again);
  // Reads the next item whole when it is a start tag of the common shape
  // within the decoded block (got: what NextElement returns); false, with
  // nothing read, otherwise.
  bool ReadPlainStartTag(XMLElement& element, bool& got);
  // Stores the element's scratch attribute (its references decoded when
  // asked), listing a new name when names are listed; where it went in file
  // order.
  size_t CommitAttribute(XMLElement& element);
  // Opens the start tag just closed by its ">" (the depth already checked):
  // with pending_end its end item comes next; the path takes the name
  // unless that end item would take it off again at once.
  void EnterElement(XMLElement& element, bool pending_end);
  // Decodes the next characters into mChars; false with the end of the data
  // or malformed input (illegal set) when no character comes before it.
  bool FillChars(bool& illegal);
  void DecodeBlock();
  // Where the attribute went in file order.
  size_t StoreAttribute(XMLElement& element, const std::wstring& name, const std::wstring& value);
  void AddToOrder(XMLElement& element, const std::wstring& name);
  void RecycleAttributes(XMLElement& element) {
    element.mAttributes.clear();
    if (!element.mAttributeOrder.empty()) RecycleNames(element);
  }
  // Keeps the strings of the element's list of names for later elements.
  void RecycleNames(XMLElement& element);
  bool ReadSingleByte(wchar_t& out);
  bool ReadUTF8(wchar_t& out, bool& illegal);
  bool ReadUTF16(wchar_t& out);
  bool ReadUnit(uint16_t& out);
  bool Fail(const wchar_t* message);
  bool Fail(const std::wstring& message);
  void Close();

  std::string mFileName;
  std::wstring mErrorText;
  int mLineNumber = 0;
  paklib::PakFile* mFile = nullptr;
  bool mHasFailed = false;
  // The file is read a block at a time.
  std::vector<uint8_t> mBuffer;
  size_t mBufferPos = 0;
  size_t mBufferEnd = 0;
  std::vector<wchar_t> mPushBack;
  // The block reader's characters, decoded from mBuffer, and what ends them
  // when they run out: nothing (decode more), the end of the data, or
  // malformed input.
  enum CharStop { STOP_NONE, STOP_END, STOP_ILLEGAL };
  std::vector<wchar_t> mChars;
  size_t mCharPos = 0;
  size_t mCharEnd = 0;
  CharStop mCharStop = STOP_NONE;
  // The bytes that mChars holds one for one, when each character came from
  // one byte of a single run of mBuffer; null otherwise.
  const uint8_t* mCharBytes = nullptr;
  // A self-closing element whose end item the block reader gives next.
  bool mPendingEnd = false;
  std::wstring mPendingEndName;
  // Whether the path holds the pending end's name (see the '>' of a start
  // tag).
  bool mPendingInPath = true;
  // No byte of a file read one byte per character decoded so far is 0x80 or
  // above, or "&".
  bool mOnlyPlainBytes = true;
  // The attribute being read, kept here so that its storage is reused.
  std::wstring mAttrName, mAttrValue, mLastAttrName;
  // Name strings of earlier elements' attribute order, reused for the next
  // element so that reading a file does not allocate for every attribute.
  std::vector<std::wstring> mSpareNames;
  std::wstring mSection;
  Encoding mEncoding = ENCODING_UTF8;
  bool mFirstChar = true;
  bool mByteSwap = false;
  int mDepth = 0;
  bool mCopySections = true;
  bool mListAttributeOrder = true;
  bool mDecodeEntities = true;
  bool mPlainRequested;
  bool mPlain = false;
};

}  // namespace Pax
