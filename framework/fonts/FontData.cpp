/*
 * Builds the layers of an image font by running the commands of its descriptor. Load() prepares
 * the error header and source path and reads the descriptor; a command reaches ExecuteCommand() as
 * a list with its name first, and changes the defines, the layers or the image cache. Layers are
 * owned by a list and found by upper-case name through a map of plain pointers. Order counts in a
 * descriptor: a layer has to be created before it is used, its image set before its image map, and
 * its character blocks made before their kerning.
 */
#include "framework/fonts/FontData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwctype>
#include <functional>
#include <limits>

#include "framework/fonts/ImageFont.h"
#include "framework/graphics/AppHost.h"
#include "framework/graphics/MemoryImage.h"
#include "framework/util/StringUtil.h"

namespace Pax {

namespace {

// Wide text to UTF-8; characters that have no encoding become U+FFFD.
std::string to_utf8(const std::wstring& text) {
    std::string out;
    for (wchar_t wc : text) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        // U+00E9 takes two bytes here: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// Cuts UTF-8 text to at most max bytes without splitting a character.
void cut_utf8(std::string& text, size_t max) {
    if (text.size() <= max)
        return;
    // text[end] is the first byte to be dropped. If it is a continuation byte the cut lies inside
    // a character, so end moves back to that character's lead byte. With three letters, a
    // three-byte character and max 4, text[4] is a continuation byte, end becomes 3 and the
    // letters alone remain.
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

bool is_single(const DataElement* e) { return e && !e->mIsList; }

// The cast is unchecked, so the element must have passed is_single() or an mIsList test first.
const std::wstring& text_of(const DataElement* e) { return static_cast<const SingleDataElementW*>(e)->mString; }

// An integer parameter: a single element whose text as written is an integer.
bool get_int(const DataElement* e, int& out) {
    if (!is_single(e))
        return false;
    int32_t v = 0;
    if (!WStringToInt(text_of(e), v))
        return false;
    out = v;
    return true;
}


// 16 characters are enough: the longest result, -2147483648, takes 11 and the terminator.
std::wstring format_int(int32_t v) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%d", v);
    return buffer;
}

// A character parameter: exactly one character within the 256 blocks.
bool get_char(const std::wstring& text, uint32_t& c) {
    if (text.size() != 1)
        return false;
    // The limit keeps c >> 8, the block index, within 0 to 255.
    c = static_cast<uint32_t>(text[0]);
    return c <= 0xFFFF;
}

} // namespace

// Converting a double outside the range of int32_t is undefined in C++, so such values are clamped
// first and NaN becomes 0. Other values lose their fraction toward zero: -1.9 gives -1.
int32_t trunc_int(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return int32_t(value);
}

FontData::FontData() = default;

FontData::~FontData()
{
    // The defines go with the base; the cache, map and layers here.
    mImageMap.clear();
    // The map points into the layers that the list owns, so it is emptied before they are freed.
    mFontLayerMap.clear();
    mFontLayerList.clear();
}

// False means that a descriptor is already loaded. Otherwise the result is true and the outcome of
// the reading is kept in mInitialized, so a load that failed can be tried again. Header and path
// are set before the reading, because errors and image paths met during it use them.
bool FontData::Load(AppHost* app, const std::string& path)
{
    if (mInitialized)
        return false;
    mApp = app;
    mCurrentLine.clear();
    mFontErrorHeader = "Font Descriptor Error in " + path + "\r\n";
    mSourceFile = path;
    mInitialized = LoadDescriptorFile(path);
    return true;
}

std::string FontData::ErrorText(const std::wstring& message) const
{
    std::string text = mFontErrorHeader + to_utf8(message);
    if (!mCurrentLine.empty()) {
        char line[32];
        std::snprintf(line, sizeof line, "%d:\r\n\r\n", mCurrentLineNum);
        text += " on Line ";
        text += line;
        text += to_utf8(mCurrentLine);
    }
    cut_utf8(text, kMaxErrorBytes);
    return text;
}

// The result is false even without an application to show the message, so a failing command can
// end with "return Error(...)".
bool FontData::Error(const std::wstring& message)
{
    if (mApp)
        mApp->ShowErrorPopup(ErrorText(message));
    return false;
}

// Names are compared in upper case. An element of the wrong kind fails without a message, an
// unknown name shows its own; in both cases layer is left null.
bool FontData::GetLayer(DataElement* element, FontLayer*& layer)
{
    layer = nullptr;
    if (!is_single(element))
        return false;
    auto it = mFontLayerMap.find(WStringToUpper(text_of(element)));
    if (it == mFontLayerMap.end())
        return Error(L"Undefined Layer");
    layer = it->second;
    return true;
}

// p[0] is the command's name and p[1] onward are its parameters, so count is one less than the
// list's size. A branch checks count with need() before it touches its parameters, which keeps the
// indexing within the list; a new command has to do the same.
bool FontData::ExecuteCommand(ListDataElement* params)
{
    std::vector<DataElement*>& p = params->mElementVector;
    if (p.empty() || p[0]->mIsList)
        return Error(L"Unknown Command");
    const std::wstring command = WStringToUpper(text_of(p[0]));
    const size_t count = p.size() - 1;
    bool invalid = false;
    bool mismatch = false;
    // Reports at most one of the two errors, the wrong type ahead of the wrong size. Collecting
    // them in flags lets a loop go on past a bad entry and still end in a single message.
    auto finish = [&]() {
        if (invalid)
            return Error(L"Invalid Paramater Type");
        if (mismatch)
            return Error(L"List Size Mismatch");
        return true;
    };
    auto need = [&](size_t n) { return count == n ? true : Error(L"Invalid Number of Parameters"); };
    auto layer_at = [&](size_t i) {
        FontLayer* layer = nullptr;
        if (!GetLayer(p[i], layer))
            invalid = true;
        return layer;
    };
    // Commands of a layer and one integer.
    auto layer_int = [&](int32_t FontLayer::*field) {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        int v = 0;
        // Both parameters are checked before the field is written, so a bad command leaves the
        // layer as it was.
        if (!layer || !get_int(p[2], v))
            return Error(L"Invalid Paramater Type");
        layer->*field = v;
        return true;
    };
    // Commands of a layer, a character list and a list of values; set(layer,
    // character, index) stores entry index and false marks it of the wrong kind.
    auto layer_chars = [&](const std::function<size_t()>& read_values,
                           const std::function<bool(FontLayer*, uint32_t, size_t)>& set) {
        // Uses p[2] here and p[3] in the callers' read_values, so need(3) must have passed.
        // Nothing is stored if the layer or a list is bad or the lists differ in length. After
        // that a bad entry is passed over: the good ones around it are stored, and the command
        // still fails at the end.
        FontLayer* layer = layer_at(1);
        std::vector<std::wstring> chars;
        if (!ValueToStringList(p[2], chars))
            invalid = true;
        const size_t values = read_values();
        if (!layer || invalid)
            return finish();
        if (chars.size() != values) {
            mismatch = true;
            return finish();
        }
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t c = 0;
            if (!get_char(chars[i], c) || !set(layer, c, i))
                invalid = true;
        }
        return finish();
    };

    if (command == L"DEFINE") {
        if (!need(2))
            return false;
        if (!is_single(p[1]) || StartsLiteral(text_of(p[1])))
            return Error(L"Invalid Paramater Type");
        const std::wstring name = WStringToUpper(text_of(p[1]));
        // The old value is deleted before the new one is worked out, so a failed expansion leaves
        // the name undefined.
        auto old = mDefineMap.find(name);
        if (old != mDefineMap.end()) {
            delete old->second;
            mDefineMap.erase(old);
        }
        DataElement* value = nullptr;
        // The map owns and deletes its values, so it gets a list or clone of its own, not the
        // parameter. A list has the defines inside it expanded, a name of a define takes a copy of
        // that define's value, and a literal or unknown word is copied as it stands.
        if (p[2]->mIsList) {
            auto* expanded = new ListDataElement;
            if (!ExpandDefines(static_cast<ListDataElement*>(p[2]), expanded)) {
                delete expanded;
                return false;
            }
            value = expanded;
        } else if (DataElement* named = StartsLiteral(text_of(p[2])) ? nullptr : LookUpDefine(text_of(p[2]))) {
            if (!ChargeDefineUse(named))
                return false;
            value = named->Clone();
        } else {
            value = p[2]->Clone();
        }
        mDefineMap[name] = value;
        return true;
    }
    if (command == L"CREATEHORZSPANRECTLIST") {
        if (!need(3))
            return false;
        std::vector<int> rect, widths;
        if (!is_single(p[1]) || !ValueToIntList(p[2], rect) || rect.size() != 4 || !ValueToIntList(p[3], widths))
            return Error(L"Invalid Paramater Type");
        const std::wstring name = WStringToUpper(text_of(p[1]));
        auto* list = new ListDataElement;
        // Sums wrap in 32 bits like the arithmetic they stand for.
        uint32_t x = uint32_t(rect[0]);
        // The rectangles stand side by side, sharing top and height; the given rectangle's own
        // width is not used. From (10, 20, 0, 16) and widths 5 and 7 come (10, 20, 5, 16) and (15,
        // 20, 7, 16).
        for (int w : widths) {
            auto* r = new ListDataElement;
            r->mElementVector.push_back(new SingleDataElementW(format_int(int32_t(x))));
            r->mElementVector.push_back(new SingleDataElementW(format_int(rect[1])));
            r->mElementVector.push_back(new SingleDataElementW(format_int(w)));
            r->mElementVector.push_back(new SingleDataElementW(format_int(rect[3])));
            list->mElementVector.push_back(r);
            x += uint32_t(w);
        }
        auto old = mDefineMap.find(name);
        if (old != mDefineMap.end())
            delete old->second;
        mDefineMap[name] = list;
        return true;
    }
    if (command == L"SETDEFAULTPOINTSIZE") {
        if (!need(1))
            return false;
        int v = 0;
        if (!get_int(p[1], v))
            return Error(L"Invalid Paramater Type");
        mDefaultPointSize = v;
        return true;
    }
    if (command == L"CREATELAYER" || command == L"CREATELAYERFROM") {
        const bool from = command == L"CREATELAYERFROM";
        if (!need(from ? 2 : 1))
            return false;
        if (!is_single(p[1]))
            return Error(L"Invalid Paramater Type");
        FontLayer* source = nullptr;
        if (from && !(source = layer_at(2)))
            return Error(L"Invalid Paramater Type");
        const std::wstring name = WStringToUpper(text_of(p[1]));
        // The layers sit behind unique_ptr, so the pointers in the map stay valid when the list
        // grows. CREATELAYERFROM copies the source as it is now; later changes to the source's own
        // fields do not carry over.
        mFontLayerList.push_back(from ? std::make_unique<FontLayer>(*source) : std::make_unique<FontLayer>(this));
        if (mFontLayerMap.count(name)) {
            // The new layer stays in the list; the name keeps its first layer.
            Error(L"Layer Already Exists");
            return true;
        }
        mFontLayerMap[name] = mFontLayerList.back().get();
        return true;
    }
    if (command == L"LAYERREQUIRETAGS" || command == L"LAYEREXCLUDETAGS") {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        std::vector<std::wstring> tags;
        if (!layer || !ValueToStringList(p[2], tags))
            return Error(L"Invalid Paramater Type");
        // Tags are added to those already there, so repeating the command extends the list; they
        // are stored in upper case.
        auto& to = command == L"LAYERREQUIRETAGS" ? layer->mRequiredTags : layer->mExcludedTags;
        for (const std::wstring& t : tags)
            to.push_back(WStringToUpper(t));
        return true;
    }
    if (command == L"LAYERPOINTRANGE") {
        if (!need(3))
            return false;
        FontLayer* layer = layer_at(1);
        int lo = 0, hi = 0;
        if (!layer || !get_int(p[2], lo) || !get_int(p[3], hi))
            return Error(L"Invalid Paramater Type");
        layer->mMinPointSize = lo;
        layer->mMaxPointSize = hi;
        return true;
    }
    if (command == L"LAYERSETPOINTSIZE")
        return layer_int(&FontLayer::mPointSize);
    if (command == L"LAYERSETDEFAULTHEIGHT")
        return layer_int(&FontLayer::mDefaultHeight);
    if (command == L"LAYERSETASCENT")
        return layer_int(&FontLayer::mAscent);
    if (command == L"LAYERSETASCENTPADDING")
        return layer_int(&FontLayer::mAscentPadding);
    if (command == L"LAYERSETLINESPACINGOFFSET")
        return layer_int(&FontLayer::mLineSpacingOffset);
    if (command == L"LAYERSETSPACING")
        return layer_int(&FontLayer::mSpacing);
    if (command == L"LAYERSETBASEORDER")
        return layer_int(&FontLayer::mBaseOrder);
    if (command == L"LAYERSETDRAWMODE") {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        int v = 0;
        if (!layer || !get_int(p[2], v) || (v != 0 && v != 1))
            return Error(L"Invalid Paramater Type");
        layer->mDrawMode = v;
        return true;
    }
    if (command == L"LAYERSETIMAGE") {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        std::wstring file;
        if (!layer || !ValueToString(p[2], file))
            return Error(L"Invalid Paramater Type");
        // The path is resolved against the descriptor's directory and then serves as the cache
        // key, so layers that name the same file share one image. A failed load is not cached and
        // is tried again at the next use.
        const std::string path = ResolvePath(to_utf8(file), GetFileDirectory(mSourceFile, false));
        auto cached = mImageMap.find(path);
        if (cached != mImageMap.end()) {
            layer->mImage = cached->second;
            return true;
        }
        ImagePtr image = mApp ? ImagePtr(mApp->GetImage(path, true)) : ImagePtr();
        if (!image)
            return Error(L"Failed to Load Image");
        layer->mImage = image;
        mImageMap[path] = image;
        return true;
    }
    if (command == L"LAYERSETCOLORMULT" || command == L"LAYERSETCOLORADD") {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        std::vector<double> v;
        if (!layer || !ValueToDoubleList(p[2], v) || v.size() != 4)
            return Error(L"Invalid Paramater Type");
        int32_t* to = command == L"LAYERSETCOLORMULT" ? layer->mColorMult : layer->mColorAdd;
        // Factors become a scale of 255, cut toward zero: 1.0 gives 255 and 0.5 gives 127.
        for (int i = 0; i < 4; ++i)
            to[i] = trunc_int(v[i] * 255.0);
        return true;
    }
    if (command == L"LAYERSETOFFSET") {
        if (!need(2))
            return false;
        FontLayer* layer = layer_at(1);
        std::vector<int> v;
        if (!layer || !ValueToIntList(p[2], v) || v.size() != 2)
            return Error(L"Invalid Paramater Type");
        layer->mOffsetX = v[0];
        layer->mOffsetY = v[1];
        return true;
    }
    if (command == L"LAYERSETCHARWIDTHS" || command == L"LAYERSETCHARORDERS") {
        if (!need(3))
            return false;
        std::vector<int> values;
        const bool widths = command == L"LAYERSETCHARWIDTHS";
        auto read = [&]() {
            if (!ValueToIntList(p[3], values))
                invalid = true;
            return values.size();
        };
        return layer_chars(read, [&](FontLayer* layer, uint32_t c, size_t i) {
            CharData* d = layer->MakeCharData(c);
            (widths ? d->mWidth : d->mOrder) = values[i];
            return true;
        });
    }
    if (command == L"LAYERSETCHAROFFSETS") {
        if (!need(3))
            return false;
        ListDataElement offsets;
        auto read = [&]() {
            if (!ValueToList(p[3], &offsets))
                invalid = true;
            return offsets.mElementVector.size();
        };
        return layer_chars(read, [&](FontLayer* layer, uint32_t c, size_t i) {
            std::vector<int> v;
            if (!ValueToIntList(offsets.mElementVector[i], v) || v.size() != 2)
                return false;
            CharData* d = layer->MakeCharData(c);
            d->mOffsetX = v[0];
            d->mOffsetY = v[1];
            return true;
        });
    }
    if (command == L"LAYERSETIMAGEMAP") {
        if (!need(3))
            return false;
        FontLayer* layer = layer_at(1);
        std::vector<std::wstring> chars;
        ListDataElement rects;
        if (!ValueToStringList(p[2], chars) || !ValueToList(p[3], &rects))
            invalid = true;
        if (!layer || invalid)
            return finish();
        if (chars.size() != rects.mElementVector.size()) {
            mismatch = true;
            return finish();
        }
        // The rectangles are checked against the image's size, so LAYERSETIMAGE has to come first.
        if (!layer->mImage)
            return Error(L"Layer image not set");
        const int64_t w = layer->mImage->mWidth, h = layer->mImage->mHeight;
        // A bad character or malformed rectangle is passed over and reported at the end, but one
        // outside the image stops at once: the rectangles before it stay stored and the default
        // height is not updated. The sums are made in 64 bits so that they cannot overflow.
        // Touching the edge is allowed: x 90 and width 10 fit an image 100 wide.
        for (size_t i = 0; i < chars.size(); ++i) {
            uint32_t c = 0;
            std::vector<int> r;
            if (!get_char(chars[i], c) || !ValueToIntList(rects.mElementVector[i], r) || r.size() != 4) {
                invalid = true;
                continue;
            }
            // A negative size is outside the image too: nothing may draw or
            // scale from a rectangle turned inside out.
            if (r[0] < 0 || r[1] < 0 || r[2] < 0 || r[3] < 0 || int64_t(r[0]) + r[2] > w || int64_t(r[1]) + r[3] > h)
                return Error(L"Image rectangle out of bounds");
            layer->MakeCharData(c)->mImageRect = Rect(r[0], r[1], r[2], r[3]);
        }
        // Looks at all characters of the layer, not just those of this command, and replaces a
        // default height set earlier. Heights 20 and 22 with offsets 3 and -4 give 23 and 18, so
        // the result is 23. Offsets set by a later LAYERSETCHAROFFSETS do not count until another
        // image map is set.
        int64_t tallest = 0;
        for (const auto& block : layer->mBlocks)
            if (block)
                for (const CharData& d : *block)
                    tallest = std::max<int64_t>(tallest, int64_t(d.mImageRect.mHeight) + d.mOffsetY);
        layer->mDefaultHeight = int32_t(std::min<int64_t>(tallest, std::numeric_limits<int32_t>::max()));
        return finish();
    }
    if (command == L"LAYERSETKERNINGPAIRS") {
        if (!need(3))
            return false;
        FontLayer* layer = layer_at(1);
        std::vector<std::wstring> pairs;
        std::vector<int> values;
        if (!ValueToStringList(p[2], pairs) || !ValueToIntList(p[3], values))
            invalid = true;
        if (!layer || invalid)
            return finish();
        if (pairs.size() != values.size()) {
            mismatch = true;
            return finish();
        }
        for (size_t i = 0; i < pairs.size(); ++i) {
            const std::wstring& pair = pairs[i];
            if (pair.size() != 2 || uint32_t(pair[0]) > 0xFFFF || uint32_t(pair[1]) > 0xFFFF) {
                invalid = true;
                continue;
            }
            // a >> 8 selects a block of 256 characters: U+0041 lies in block 0, U+0141 in block 1.
            const uint32_t a = uint32_t(pair[0]), b = uint32_t(pair[1]);
            // A first character without a block of its own ends the command.
            if (!layer->mBlocks[a >> 8])
                break;
            // The offset is stored with the first character under the second one's code. The low 8
            // bits are kept as a signed number: -3 becomes 0xFD and reads back as -3, so offsets
            // have to lie within -128 to 127 to keep their value.
            layer->MakeCharData(a)->mKerningOffsets[uint16_t(b)] = int8_t(uint8_t(values[i] & 0xFF));
        }
        return finish();
    }
    return Error(L"Unknown Command");
}

} // namespace Pax
