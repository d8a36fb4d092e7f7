// The skin against plain containers: loading a 1 MB skin file into the key map against pugixml
// parsing the same file, with the pull parser alone and the key map alone beside them; cold
// and warm look-ups of a position and a colour against a std::map find; cache hits on 1 and 4
// threads against an unordered_map under a mutex.

#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/SkinLoaders.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/xml/XmlItems.h"
#include "framework/graphics/Color.h"
#include "framework/graphics/Image.h"
#include "framework/xml/XMLParser.h"

#include "bench/support/RatioSummary.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>
#include <unordered_map>

using corva::fw::Skin;

namespace {

const int element_count = 12000;

std::string bench_folder()
{
    static std::string folder = [] {
        // The temporary folder of the run (TMPDIR), not always /tmp.
        std::string pattern = (std::filesystem::temp_directory_path() / "corva-skin-bench-XXXXXX").string();
        const char* made = mkdtemp(&pattern[0]);
        return made ? std::string(made) : std::filesystem::temp_directory_path().string();
    }();
    return folder;
}

// About 1 MB of elements, each with a position, a size, a colour and a text.
const std::string& skin_file()
{
    static std::string path = [] {
        std::string p = bench_folder() + "/skin.xml";
        std::ofstream out(p, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n";
        for (int i = 0; i < element_count; ++i)
            out << "  <item" << i << " position=\"" << i % 800 << "; " << i % 600
                << "\" dimensions=\"120; 40\" color=\"255; " << i % 256
                << "; 0; 255\" text=\"label number " << i << "\"/>\n";
        out << "</root>\n";
        return p;
    }();
    return path;
}

void BM_SkinLoad(benchmark::State& state)
{
    const std::string& file = skin_file();
    for (auto _ : state) {
        Skin s(nullptr, file, "en", true);
        benchmark::DoNotOptimize(s.keys().size());
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
}
BENCHMARK(BM_SkinLoad)->Unit(benchmark::kMillisecond);

void BM_PugixmlLoad(benchmark::State& state)
{
    const std::string& file = skin_file();
    for (auto _ : state) {
        pugi::xml_document doc;
        benchmark::DoNotOptimize(doc.load_file(file.c_str()));
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
}
BENCHMARK(BM_PugixmlLoad)->Unit(benchmark::kMillisecond);

// Widens UTF-8 text into a reused wide string: ASCII by a plain copy, other
// text through pugixml's own conversion.
void widen(std::wstring& out, const char* text)
{
    const char* p = text;
    while (*p && static_cast<unsigned char>(*p) < 0x80)
        ++p;
    if (*p) {
        out = pugi::as_wide(text);
        return;
    }
    out.resize(size_t(p - text));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<unsigned char>(text[i]);
}

// Hands out an element's children as the pull parser does: each element's
// name and each attribute's name and value as wide strings, in strings kept
// from one element to the next, then its children, then its end.
size_t hand_out(const pugi::xml_node& parent, std::wstring& name,
                std::vector<std::pair<std::wstring, std::wstring>>& attributes)
{
    size_t handed = 0;
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        widen(name, node.name());
        size_t count = 0;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute(), ++count) {
            if (attributes.size() == count)
                attributes.emplace_back();
            widen(attributes[count].first, a.name());
            widen(attributes[count].second, a.value());
        }
        handed += count + 2 + hand_out(node, name, attributes);
    }
    return handed;
}

// pugixml doing the pull parser's whole work: the file parsed, then every
// element handed out in file order as above.
void BM_PugixmlWideItems(benchmark::State& state)
{
    const std::string& file = skin_file();
    std::wstring name;
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_file(file.c_str());
        benchmark::DoNotOptimize(hand_out(doc, name, attributes));
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
}
BENCHMARK(BM_PugixmlWideItems)->Unit(benchmark::kMillisecond);

// Enters every attribute under the parent's elements by its full key
// ("root/a/@b"); a later value replaces an earlier one.
void enter_keys(const pugi::xml_node& parent, std::string& path, std::string& key,
                std::unordered_map<std::string, std::string>& keys)
{
    for (pugi::xml_node node = parent.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const size_t mark = path.size();
        if (mark)
            path += '/';
        path += node.name();
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            key.assign(path);
            key += "/@";
            key += a.name();
            keys[key] = a.value();
        }
        enter_keys(node, path, key, keys);
        path.resize(mark);
    }
}

// pugixml doing the skin's whole work: the file parsed, then its keys and
// values entered into a reserved unordered_map of strings.
void BM_PugixmlSkinKeys(benchmark::State& state)
{
    const std::string& file = skin_file();
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const size_t file_size = size_t(in.tellg());
    for (auto _ : state) {
        pugi::xml_document doc;
        doc.load_file(file.c_str());
        std::unordered_map<std::string, std::string> keys;
        keys.reserve(file_size / 24);
        std::string path, key;
        enter_keys(doc, path, key, keys);
        benchmark::DoNotOptimize(keys.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file_size));
}
BENCHMARK(BM_PugixmlSkinKeys)->Unit(benchmark::kMillisecond);

// The framework's pull parser alone over the same file: every item with its
// attributes, as the skin reads them, without storing them.
void BM_PullParserItems(benchmark::State& state)
{
    const std::string& file = skin_file();
    for (auto _ : state) {
        corva::fw::xml::XmlFileItems items;
        items.open(file);
        corva::fw::xml::XmlItem item;
        size_t attributes = 0;
        while (items.next(item))
            attributes += item.attributes.size();
        benchmark::DoNotOptimize(attributes);
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
}
BENCHMARK(BM_PullParserItems)->Unit(benchmark::kMillisecond);

// The pull parser's elements alone, before the items are made of them: the
// part of the row above that is reading and splitting the file.
void BM_PullParserElements(benchmark::State& state)
{
    const std::string& file = skin_file();
    for (auto _ : state) {
        Pax::XMLParser parser;
        parser.SetCopySections(false);
        parser.SetListAttributeOrder(false);
        parser.OpenFile(file);
        Pax::XMLElement element;
        size_t attributes = 0;
        while (parser.NextElement(&element))
            attributes += element.mAttributes.size();
        benchmark::DoNotOptimize(attributes);
    }
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.tellg()));
}
BENCHMARK(BM_PullParserElements)->Unit(benchmark::kMillisecond);

// The skin's keys and values as a std::map.
std::map<std::string, std::string> key_map(const Skin& skin)
{
    std::map<std::string, std::string> out;
    for (const auto& entry : skin.keys())
        out.emplace(std::string(entry.first), std::string(entry.second));
    return out;
}

// What the skin stores, already made, entered into a std::map of strings and
// freed again (range 0), or into the skin's own key store (range 1).
void BM_SkinKeyMapFloor(benchmark::State& state)
{
    const std::map<std::string, std::string> made = key_map(Skin(nullptr, skin_file(), "en", true));
    const std::vector<std::pair<std::string, std::string>> file_order = [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < element_count; ++i) {
            const std::string prefix = "root/item" + std::to_string(i) + "/@";
            for (const char* name : {"position", "dimensions", "color", "text"})
                out.emplace_back(prefix + name, std::string());
        }
        return out;
    }();
    std::vector<std::pair<std::string, std::string>> entries = file_order;
    for (auto& e : entries)
        e.second = made.at(e.first);
    for (auto _ : state) {
        if (state.range(0) == 0) {
            std::map<std::string, std::string> keys;
            for (const auto& e : entries)
                keys[e.first] = e.second;
            benchmark::DoNotOptimize(keys.size());
        } else {
            corva::fw::SkinKeys keys;
            for (const auto& e : entries)
                keys.set(e.first, e.second);
            benchmark::DoNotOptimize(keys.size());
        }
    }
}
BENCHMARK(BM_SkinKeyMapFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The two property managers over files that are never written.
struct Managers {
    Managers()
    {
        selecter.reset(new corva::fw::PropertyManagerSelecter);
        selecter->register_property_manager(corva::fw::common_property_manager_id,
                                            bench_folder() + "/common.xml");
        selecter->register_property_manager(corva::fw::lang_property_manager_id,
                                            bench_folder() + "/lang.xml");
        corva::fw::PropertyManagerSelecter::set_instance(selecter);
        Skin::set_skin_file(skin_file().c_str());
        Skin::set_language("en");
        Skin::set_resources_file("");
        Skin::create(nullptr);
    }
    ~Managers()
    {
        Skin::destroy();
        corva::fw::PropertyManagerSelecter::set_instance(
            boost::shared_ptr<corva::fw::PropertyManagerSelecter>());
    }
    boost::shared_ptr<corva::fw::PropertyManagerSelecter> selecter;
};

std::vector<std::string> item_paths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < element_count; ++i)
        paths.push_back("root/item" + std::to_string(i));
    return paths;
}

// Cold: the first look-up of each path, which registers the property.
void BM_LookupCold(benchmark::State& state)
{
    const std::vector<std::string> paths = item_paths();
    std::unique_ptr<Managers> managers;
    size_t next = paths.size();
    for (auto _ : state) {
        if (next == paths.size()) {
            state.PauseTiming();
            managers.reset();
            managers.reset(new Managers);
            next = 0;
            state.ResumeTiming();
        }
        const std::string& path = paths[next++];
        benchmark::DoNotOptimize(corva::fw::skin()->position(path));
        benchmark::DoNotOptimize(corva::fw::skin()->color(path));
    }
}
BENCHMARK(BM_LookupCold);

// Warm: the property exists.
void BM_LookupWarm(benchmark::State& state)
{
    Managers managers;
    const std::vector<std::string> paths = item_paths();
    for (size_t i = 0; i < 256; ++i) {
        corva::fw::skin()->position(paths[i]);
        corva::fw::skin()->color(paths[i]);
    }
    size_t next = 0;
    for (auto _ : state) {
        const std::string& path = paths[next++ & 255];
        benchmark::DoNotOptimize(corva::fw::skin()->position(path));
        benchmark::DoNotOptimize(corva::fw::skin()->color(path));
    }
}
BENCHMARK(BM_LookupWarm);

// The floor: two finds in a std::map of the same keys and the parse of their texts.
void BM_LookupMapFloor(benchmark::State& state)
{
    const std::map<std::string, std::string> keys = key_map(Skin(nullptr, skin_file(), "en", true));
    const std::vector<std::string> paths = item_paths();
    size_t next = 0;
    for (auto _ : state) {
        const std::string& path = paths[next++ & 255];
        auto p = keys.find(path + "/@position");
        auto c = keys.find(path + "/@color");
        int x = 0, y = 0, r = 0, g = 0, b = 0, a = 0;
        std::sscanf(p->second.c_str(), "%d; %d", &x, &y);
        std::sscanf(c->second.c_str(), "%d; %d; %d; %d", &r, &g, &b, &a);
        benchmark::DoNotOptimize(x + y + r + g + b + a);
    }
}
BENCHMARK(BM_LookupMapFloor);

class FixedLoaders : public corva::fw::SkinLoaders {
public:
    ImagePtr load_image(const std::string&) override { return ImagePtr(new Pax::Image); }
};

struct CacheSetup {
    CacheSetup()
    {
        corva::fw::set_skin_loaders(std::make_shared<FixedLoaders>());
        Skin::set_skin_file("");
        Skin::set_resources_file("");
        Skin::create(nullptr);
        for (int i = 0; i < 64; ++i)
            corva::fw::skin()->get_image("data/images/i" + std::to_string(i) + ".png");
    }
};

void BM_CacheHit(benchmark::State& state)
{
    static CacheSetup setup;
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i)
        paths.push_back("data/images/i" + std::to_string(i) + ".png");
    size_t next = size_t(state.thread_index()) * 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(corva::fw::skin()->get_image(paths[next++ & 63]));
}
BENCHMARK(BM_CacheHit)->Threads(1)->Threads(4)->UseRealTime();

void BM_CacheFloor(benchmark::State& state)
{
    static std::mutex lock;
    static std::unordered_map<std::string, boost::shared_ptr<Pax::Image>> cache = [] {
        std::unordered_map<std::string, boost::shared_ptr<Pax::Image>> made;
        for (int i = 0; i < 64; ++i)
            made["data/images/i" + std::to_string(i) + ".png"].reset(new Pax::Image);
        return made;
    }();
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i)
        paths.push_back("data/images/i" + std::to_string(i) + ".png");
    size_t next = size_t(state.thread_index()) * 7;
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(lock);
        boost::shared_ptr<Pax::Image> found = cache.find(paths[next++ & 63])->second;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_CacheFloor)->Threads(1)->Threads(4)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    return bench_support::run_with_ratios(
        argc, argv,
        {{"skin load", "BM_SkinLoad", "BM_PugixmlLoad"},
         {"pull parser", "BM_PullParserItems", "BM_PugixmlLoad"},
         {"pull parser elements", "BM_PullParserElements", "BM_PugixmlLoad"},
         {"skin load, same work", "BM_SkinLoad", "BM_PugixmlSkinKeys"},
         {"pull parser, same work", "BM_PullParserItems", "BM_PugixmlWideItems"},
         {"cache hit, 1 thread", "BM_CacheHit/real_time/threads:1", "BM_CacheFloor/real_time/threads:1"},
         {"cache hit, 4 threads", "BM_CacheHit/real_time/threads:4", "BM_CacheFloor/real_time/threads:4"}});
}
