#pragma once
// The font descriptor language: a descriptor file whose commands build the
// layers of an image font. One object is shared by every image font made
// from the same descriptor.

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "framework/desc/DescParser.h"
#include "framework/graphics/Image.h"

namespace Pax {

// trunc(value) held in 32 bits: values beyond the range saturate, NaN gives 0.
int32_t trunc_int(double value);

class AppHost;
class FontLayer;

class FontData : public DescParserW {
public:
    FontData();
    ~FontData() override;

    // Loads the descriptor once; true unless already initialized. Callers
    // read mInitialized for the outcome.
    bool Load(AppHost* app, const std::string& path);
    // Shows the message with the file, the line and the command; false.
    bool Error(const std::wstring& message) override;
    bool ExecuteCommand(ListDataElement* params) override;
    // The layer an element names; false for a list or an unknown name.
    bool GetLayer(DataElement* element, FontLayer*& layer);

    // The text shown for a message: the header, the message and, while a
    // command is being run, its line and text. UTF-8, whole characters only.
    std::string ErrorText(const std::wstring& message) const;

    // Reference counting by the image fonts that share the data (they may be
    // made on resource worker threads).
    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference; true when it was the last.
    bool Release() { return mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int RefCount() const { return mRefCount.load(); }

    // Error texts are cut, on a character boundary, to this many bytes.
    static constexpr size_t kMaxErrorBytes = 4096;

    bool mInitialized = false;
    std::atomic<int> mRefCount{0};
    AppHost* mApp = nullptr;
    int mDefaultPointSize = 0;
    std::list<std::unique_ptr<FontLayer>> mFontLayerList;
    std::map<std::wstring, FontLayer*> mFontLayerMap;
    std::map<std::string, ImagePtr> mImageMap;
    std::string mSourceFile;
    std::string mFontErrorHeader;
};

} // namespace Pax
