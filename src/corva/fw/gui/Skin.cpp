/*
 * Answers lookups of positions, sizes, colours, numbers and texts by path and name. Values come
 * from the attributes of an XML skin file, flattened at construction into keys such as
 * menu/button/@offset, but a property found under the same path and name takes precedence. A
 * lookup that finds no property hands the skin's value or the default to the property system. One
 * main and one common skin are owned here, beside a language text document that create() opens;
 * the file names and the language are read at creation, so they have to be set before it.
 */
#include "corva/fw/gui/Skin.h"
#include "corva/fw/gui/GuiConstants.h"

#include <stdexcept>

#include "corva/Lookups.h"
#include "corva/Profiler.h"
#include "corva/Substitutions.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/Encoding.h"
#include "corva/fw/IntList.h"
#include "corva/fw/LanguageText.h"
#include "corva/fw/Raise.h"
#include "corva/fw/gui/ResourcePaths.h"
#include "corva/fw/properties/FwPropertyHolder.h"
#include "corva/fw/properties/PropertyEditors.h"
#include "corva/fw/properties/PropertyManagerSelecter.h"
#include "corva/fw/xml/XmlItems.h"
#include "framework/fonts/FontData.h"
#include "framework/graphics/Color.h"

#include <boost/lexical_cast.hpp>

#include <cstdio>
#include <memory>
#include <filesystem>

namespace corva {
namespace fw {

using properties::Property;
using properties::Properties;
using properties::PropertyValueUpdaterPtr;

namespace {

// Process-wide options behind the static setters. The skin file and language are used when a skin
// is made, so changing them does not alter an existing one, while data_root is read on each call
// of path().
struct Settings {
    std::string skin_file;
    std::string common_skin_file;
    std::string language;
    std::string language_text_file;
    std::string resources_file = "properties/resources.xml";
    std::string local_resources_file;
    std::string data_root = "data/";
    Skin::IntPair design_size{0, 0};
    bool lazy_resources = false;
};

Settings& settings()
{
    // A function-local static is built on first use, so a setter works even when called during
    // another file's static initialization.
    static Settings s;
    return s;
}

std::unique_ptr<Skin>& main_skin()
{
    // Sole owner of the main skin. skin() hands out the raw pointer, which dangles after destroy()
    // or the next create().
    static std::unique_ptr<Skin> s;
    return s;
}

std::unique_ptr<Skin>& common_skin()
{
    static std::unique_ptr<Skin> s;
    return s;
}

boost::shared_ptr<LanguageText>& current_text()
{
    // Shared ownership lets a method copy the pointer and keep the document alive for the length
    // of its call, even if create() puts another in place.
    static boost::shared_ptr<LanguageText> text;
    return text;
}

// A holder of the skin's scope that may also name the view of what it registers.
class SkinHolder : public FwPropertyHolder {
public:
    SkinHolder(const std::string& path, bool common) : FwPropertyHolder(path, common) {}
    using PropertyHolder::register_view;

    // The property of the name as this scope's set yields it (own, aliased or inherited).
    Property* find(const std::string& name) const
    {
        // A path without a property set gives null, which the callers treat the same as a missing
        // property.
        Properties* set = properties();
        return set ? set->property(name) : nullptr;
    }
    // Registers a text property with the skin's value as its default.
    void add(const std::string& name, const std::string& text)
    {
        property(name, text, PropertyValueUpdaterPtr());
    }
};

// Being noreturn, it lets float_variator go on after a failed conversion check without a return of
// its own.
[[noreturn]] void report_cast_error(const std::string& path, const std::string& name)
{
    CORVA_FW_RAISE(runtime_error, "corva::fw::`anonymous-namespace'::report_cast_error",
                   "Attempt to read incorrect value of parameter '" + name + "' on a path '" + path +
                       "'");
}

bool text_to_float_exact(const std::string& text, float& out)
{
    // lexical_cast takes the whole text or nothing: "1.5" converts, while "12px" and an empty text
    // throw. On failure out keeps its earlier value.
    try {
        out = boost::lexical_cast<float>(text);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

// Nine significant digits: a float read back from this text is the same float.
std::string exact_float_text(float value)
{
    char buffer[64];
    // For example 0.1f is written as "0.100000001"; a shorter "%g" text would not bring back every
    // float.
    std::snprintf(buffer, sizeof buffer, "%.9g", double(value));
    return buffer;
}

namespace skin_cpp {
std::string lower_ascii(std::string text)
{
    // Only A to Z change, whatever the locale, so the bytes of non-ASCII UTF-8 characters pass
    // through untouched.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}
}  // namespace skin_cpp

// Records a holder value as found (a property or the skin file has it) or fallen back to the
// code's default.
void record_value(const std::string& path, const std::string& name, bool found)
{
    record_lookup(LookupKind::skin_value, path + "/@" + name, found);
}

template <class T>
T read_pair(const std::string& text)
{
    // Room for a third number lets a longer list be told from a pair. The numbers 10 and 20 give
    // (10, 20); any count other than two gives a default-made T.
    int32_t numbers[3] = {0, 0, 0};
    if (read_int_list(text, 3, numbers) != 2)
        return T();
    return T(numbers[0], numbers[1]);
}

} // namespace

// Settings.

void Skin::set_skin_file(const char* file) { settings().skin_file = file ? file : ""; }
const std::string& Skin::skin_file() { return settings().skin_file; }
// As in the other setters that take a C string, null is stored as empty text, because a
// std::string cannot be made from a null pointer.
void Skin::set_common_skin_file(const char* file) { settings().common_skin_file = file ? file : ""; }
const std::string& Skin::common_skin_file() { return settings().common_skin_file; }
void Skin::set_language(const char* language) { settings().language = language ? language : ""; }
const std::string& Skin::language() { return settings().language; }
void Skin::set_language_text_file(const char* file) { settings().language_text_file = file ? file : ""; }
const std::string& Skin::language_text_file() { return settings().language_text_file; }
void Skin::set_resources_file(const std::string& file) { settings().resources_file = file; }
const std::string& Skin::resources_file() { return settings().resources_file; }
void Skin::set_local_resources_file(const std::string& file) { settings().local_resources_file = file; }
const std::string& Skin::local_resources_file() { return settings().local_resources_file; }

void Skin::set_data_root(const std::string& root)
{
    // Leaves one forward slash at the end, since path() joins the root and the file text with
    // nothing between: "data" becomes "data/" and a final backslash is replaced. An empty root
    // stays empty, so paths are then used as they are.
    std::string text = root;
    if (!text.empty()) {
        if (text.back() == '\\')
            text.back() = '/';
        else if (text.back() != '/')
            text += '/';
    }
    settings().data_root = text;
}

const std::string& Skin::data_root() { return settings().data_root; }
void Skin::set_design_size(int width, int height) { settings().design_size = IntPair(width, height); }
const Skin::IntPair& Skin::design_size() { return settings().design_size; }
void Skin::set_lazy_resources(bool lazy) { settings().lazy_resources = lazy; }
bool Skin::lazy_resources() { return settings().lazy_resources; }

// Life cycle.

Skin* skin() { return main_skin().get(); }

Skin& required_skin(const char* user) {
    Skin* found = skin();
    // For callers that cannot work without a skin: the result is a valid reference or an exception
    // whose text starts with the user's name.
    if (!found) throw std::runtime_error(std::string(user) + " needs the skin");
    return *found;
}
Skin* Skin::common_instance() { return common_skin().get(); }

void Skin::create(Pax::ResourceManager* manager)
{
    // The new skin is complete before the old one is touched, so an exception from its constructor
    // leaves the old skin and the resource finder in place.
    std::unique_ptr<Skin> made(new Skin(manager, skin_file(), language(), false));
    if (skin_resource_finder() == main_skin().get())
        set_skin_resource_finder(nullptr);
    // The assignment deletes the old skin, so the finder must have let go of it by now; it is
    // pointed at the new skin right after.
    main_skin() = std::move(made);
    set_skin_resource_finder(main_skin().get());
    // The document is replaced with each main skin, and the create-missing switch is applied after
    // it is opened.
    current_text() = LanguageText::open(language_text_file());
    LanguageText::set_create_missing(config_create_path_in_language_xml());
}

void Skin::create_and_load(Pax::ResourceManager* manager, const std::string& group)
{
    create(manager);
    skin()->load_resources(group);
}

void Skin::create_common(Pax::ResourceManager* manager)
{
    // Touches neither the resource finder nor the text document; those go with the main skin. The
    // new object is made before reset deletes the old one.
    common_skin().reset(new Skin(manager, common_skin_file(), language(), true));
}

void Skin::create_common_and_load(Pax::ResourceManager* manager, const std::string& group)
{
    create_common(manager);
    common_instance()->load_resources(group);
}

void Skin::destroy()
{
    // The finder is cleared only when it is this skin, so another finder set in the meantime
    // stays. The text document is not released here.
    if (skin_resource_finder() == main_skin().get())
        set_skin_resource_finder(nullptr);
    main_skin().reset();
}

void Skin::destroy_common() { common_skin().reset(); }

Skin::Skin(Pax::ResourceManager* manager, const std::string& skin_file, const std::string& language,
           bool common)
    : common_(common), language_(language), manager_(manager)
{
    if (!common_) {
        // Only the main skin parses resource manifests, the general one first. A local manifest
        // that was set explicitly replaces the name derived from the language.
        std::shared_ptr<SkinLoaders> loaders = skin_loaders();
        // A missing localized manifest is normal: both results are ignored.
        loaders->parse_manifest(manager_, resources_file());
        if (!local_resources_file().empty())
            loaders->parse_manifest(manager_, local_resources_file());
        else
            loaders->parse_manifest(manager_,
                                    localized_file_name(resources_file(), Skin::language()));
    }
    load_skin_file(skin_file);
}

Skin::~Skin() {}

void Skin::load_skin_file(const std::string& file)
{
    if (file.empty())
        return;
    xml::XmlFileItems items;
    // A missing file leaves the map empty; a syntax error keeps what was read before it.
    if (!items.open(file))
        return;
    // Room for the keys of a file of plain elements, made once: growing the store by steps
    // costs more than the parse.
    std::error_code size_error;
    // The error_code overload does not throw, and a failed size query only skips the reservation.
    // A file of 24000 bytes reserves for 1000 keys and 24000 bytes of text; sizes from 1 GiB up
    // reserve nothing.
    const std::uintmax_t file_size = std::filesystem::file_size(file, size_error);
    if (!size_error && file_size < (std::uintmax_t(1) << 30))
        keys_.reserve(size_t(file_size / 24), size_t(file_size));
    // Path of the elements open at this point, joined by slashes. A start item appends its name
    // and an end item cuts it off again.
    std::string section;
    // The key and value of each attribute are made in these buffers, reused for every one.
    std::string key, value;
    xml::XmlItem item;
    while (items.next(item)) {
        if (item.kind == xml::XmlItem::start) {
            // Builds the part shared by the element's attributes: an element button inside section
            // menu gives "menu/button/@", and its attribute offset then completes
            // "menu/button/@offset".
            key.assign(section);
            key += '/';
            const size_t name_start = key.size();
            append_utf8(key, item.value);
            const size_t name_end = key.size();
            key += "/@";
            const size_t prefix_size = key.size();
            for (const auto& attribute : item.attributes) {
                // Cuts off the previous attribute's name while keeping the shared prefix and the
                // buffer's memory.
                key.resize(prefix_size);
                append_utf8(key, attribute.first);
                value.clear();
                append_utf8(value, attribute.second);
                keys_.set(key, value);
            }
            if (!section.empty())
                section += '/';
            // The element's name is taken from key, where it is already UTF-8; the attribute loop
            // changes only what follows the prefix, so these positions still hold.
            section.append(key, name_start, name_end - name_start);
        } else if (item.kind == xml::XmlItem::end) {
            // Drops the last name: "menu/button" becomes "menu", and "menu", having no slash,
            // becomes empty.
            std::string::size_type slash = section.rfind('/');
            section.erase(slash == std::string::npos ? 0 : slash);
        }
    }
}

// Values of the skin file.

std::string Skin::skin_value(const std::string& path, const std::string& name,
                             const std::string& default_text) const
{
    // The default stands in only for a missing key; an attribute that is present but empty gives
    // an empty text.
    auto it = keys_.find(path + "/@" + name);
    return it == keys_.end() ? default_text : std::string(it->second);
}

math::Point2<int> Skin::skin_position(const std::string& path) const
{
    return read_pair<math::Point2<int>>(skin_value(path, names::position, std::string()));
}

math::Dimensions2<int> Skin::skin_dimensions(const std::string& path) const
{
    return read_pair<math::Dimensions2<int>>(skin_value(path, names::dimensions, std::string()));
}

math::Vector2<int> Skin::skin_offset(const std::string& path) const
{
    return read_pair<math::Vector2<int>>(skin_value(path, names::offset, std::string()));
}

Pax::Color Skin::skin_color(const std::string& path) const
{
    // Three numbers are enough, with alpha then 255: 10, 20, 30 gives (10, 20, 30, 255). Fewer
    // than three give opaque black, and a fifth number is ignored.
    int32_t numbers[5] = {0, 0, 0, 255, 0};
    const int count = read_int_list(skin_value(path, names::color, std::string()), 5, numbers);
    if (count < 3)
        return Pax::Color(0, 0, 0, 255);
    return Pax::Color(numbers[0], numbers[1], numbers[2], count >= 4 ? numbers[3] : 255);
}

// Values of a holder path.

math::Point2<int> Skin::position(const std::string& path)
{
    // This is the pattern of the typed getters: a property wins over the skin file, and without
    // one the skin's value is read and passed to the holder.
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(names::position)) {
        record_value(path, names::position, true);
        return parse<math::Point2<int>>(found->value());
    }
    // The lookup is recorded as found only if the skin file has the key, and this has to happen
    // before the QuietLookups object below comes into scope.
    record_value(path, names::position, keys_.count(path + "/@" + names::position) != 0);
    QuietLookups quiet;
    const math::Point2<int> value = skin_position(path);
    // The result is dropped on purpose: the call is made for its effect in the holder, with the
    // skin's value as the default.
    holder.get_position(names::position, value);
    return value;
}

math::Dimensions2<int> Skin::dimensions(const std::string& path)
{
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(names::dimensions)) {
        record_value(path, names::dimensions, true);
        return parse<math::Dimensions2<int>>(found->value());
    }
    // A missing or malformed size ends up as the default-made Dimensions2, so a caller that must
    // tell it from a real one asks value_exist_at first, as the scroll bar does for its thumb.
    record_value(path, names::dimensions, keys_.count(path + "/@" + names::dimensions) != 0);
    QuietLookups quiet;
    const math::Dimensions2<int> value = skin_dimensions(path);
    holder.get_dimensions(names::dimensions, value);
    return value;
}

math::Vector2<int> Skin::offset(const std::string& path)
{
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(names::offset)) {
        record_value(path, names::offset, true);
        return parse<math::Vector2<int>>(found->value());
    }
    record_value(path, names::offset, keys_.count(path + "/@" + names::offset) != 0);
    QuietLookups quiet;
    const math::Vector2<int> value = skin_offset(path);
    holder.get_offset(names::offset, value);
    return value;
}

Pax::Color Skin::color(const std::string& path)
{
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(names::color)) {
        record_value(path, names::color, true);
        return parse<Pax::Color>(found->value());
    }
    record_value(path, names::color, keys_.count(path + "/@" + names::color) != 0);
    QuietLookups quiet;
    // With no usable colour in the skin file this is opaque black, and that is also what the
    // holder gets.
    const Pax::Color value = skin_color(path);
    holder.get_color(names::color, value);
    return value;
}

bool Skin::get_bool(const std::string& path, const std::string& name, bool default_value)
{
    SkinHolder holder(path, common_);
    std::string text;
    if (Property* found = holder.find(name)) {
        record_value(path, name, true);
        text = found->value();
    } else {
        record_value(path, name, keys_.count(path + "/@" + name) != 0);
        QuietLookups quiet;
        // An empty attribute counts as no value here and takes the default, although the lookup
        // was recorded as found because its key exists.
        text = skin_value(path, name, std::string());
        if (text.empty())
            text = default_value ? "true" : "false";
        holder.add(name, text);
        holder.register_view(name, properties::view_bool);
    }
    // Only "true" in any mix of case is true; "1", "yes" and an empty property text are false.
    return skin_cpp::lower_ascii(text) == "true";
}

std::string Skin::get_string(const std::string& path, const std::string& name,
                             const std::string& default_text)
{
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(name)) {
        record_value(path, name, true);
        return found->value();
    }
    record_value(path, name, keys_.count(path + "/@" + name) != 0);
    QuietLookups quiet;
    const std::string text = skin_value(path, name, default_text);
    // The default is registered too, so a later call that finds this property gets its text,
    // whatever default that call passes.
    holder.add(name, text);
    return text;
}

bool Skin::try_get_string(const std::string& path, const std::string& name, std::string& out)
{
    // Asking first keeps a missing value from being registered as an empty text, which get_string
    // would do. When the answer is false, out is untouched.
    if (!value_exist_at(path, name))
        return false;
    out = get_string(path, name, std::string());
    return true;
}

std::string Skin::registered_text(const std::string& path, const std::string& name)
{
    SkinHolder holder(path, common_);
    if (Property* found = holder.find(name)) {
        record_value(path, name, true);
        return found->value();
    }
    record_value(path, name, keys_.count(path + "/@" + name) != 0);
    QuietLookups quiet;
    const std::string text = skin_value(path, name, std::string());
    holder.add(name, text);
    return text;
}

std::string Skin::path(const std::string& path, const Substitutions* substitutions)
{
    std::string text = registered_text(path, "path");
    // Substitutions are applied before the root is put in front, so they cannot alter the root. A
    // path with no registered text and no skin value gives the root alone.
    if (substitutions)
        substitutions->apply(text);
    return data_root() + text;
}

float Skin::float_variator(const std::string& path, const std::string& name,
                           const boost::optional<float>& default_value)
{
    ProfileScope scope("Skin::float_variator_()");
    float value = 0.0f;
    SkinHolder holder(path, common_);
    // A property whose text is not a number raises even when the caller gave a default.
    if (Property* found = holder.find(name)) {
        record_value(path, name, true);
        if (!text_to_float_exact(found->value(), value))
            report_cast_error(path, name);
        return value;
    }
    // An unreadable number in the skin file is treated like a missing one: it is recorded as not
    // found and the default is used. Without a default the call raises, before anything is
    // registered.
    const bool in_skin = text_to_float_exact(skin_value(path, name, std::string()), value);
    record_value(path, name, in_skin);
    QuietLookups quiet;
    if (!in_skin) {
        if (!default_value)
            report_cast_error(path, name);
        value = *default_value;
    }
    // The exact text matters: a later call reads the number back from the property and must get
    // the same float as this one.
    holder.add(name, exact_float_text(value));
    holder.register_view(name, properties::view_float);
    return value;
}

float Skin::get_float(const std::string& path, const std::string& name)
{
    return float_variator(path, name, boost::none);
}

float Skin::get_float(const std::string& path, const std::string& name, float default_value)
{
    return float_variator(path, name, default_value);
}

// Truncated toward zero; a text beyond the int range ("1e10", "inf") saturates and "nan" gives 0.
int Skin::get_int(const std::string& path, const std::string& name)
{
    return Pax::trunc_int(float_variator(path, name, boost::none));
}

int Skin::get_int(const std::string& path, const std::string& name, int default_value)
{
    // The number is kept as a float property, so get_int and get_float share it: a skin value of
    // 2.7 gives 2 here and 2.7 from get_float.
    return Pax::trunc_int(float_variator(path, name, static_cast<float>(default_value)));
}

bool Skin::value_exist(const std::string& full_path)
{
    ProfileScope scope("Skin::value_exist()");
    const std::string::size_type at = full_path.rfind('@');
    if (at == std::string::npos)
        CORVA_FW_RAISE(runtime_error, "corva::fw::Skin::value_exist",
                       "Invalid path at attempt to check up existence of attribute");
    // Splits at the last @ and drops the slash before it: in "menu/button/@offset" the @ is at
    // index 12, so the holder path is the first 11 characters, "menu/button", and the name is
    // "offset". An @ at index 0 gives an empty holder path.
    const std::string holder_path = full_path.substr(0, at == 0 ? 0 : at - 1);
    const std::string name = full_path.substr(at + 1);
    // Has to run before the property check below, which looks only in this skin's own scope.
    move_property_to_scope(holder_path, name, common_);
    if (properties::PropertyManager* manager = property_manager(common_)) {
        Properties* set = manager->properties(holder_path);
        if (set && set->property(name))
            return true;
    }
    auto it = keys_.find(full_path);
    if (it == keys_.end())
        return false;
    QuietLookups quiet;
    SkinHolder holder(holder_path, common_);
    // A check that succeeds through the skin file also registers the value as a property, so this
    // call is not a pure query.
    holder.add(name, std::string(it->second));
    return true;
}

bool Skin::value_exist_at(const std::string& path, const std::string& name)
{
    return value_exist(path + "/@" + name);
}

// Texts.

boost::shared_ptr<LanguageText> Skin::language_text() { return current_text(); }

std::wstring Skin::text(const std::string& path)
{
    const boost::shared_ptr<LanguageText> document = current_text();
    // Without a document the miss is recorded here and the text is empty; otherwise the answer is
    // left to the document.
    if (!document)
        record_lookup(LookupKind::text, path, false);
    return document ? document->get(path) : std::wstring();
}

std::wstring Skin::text_replaced(const std::string& path, const Substitutions& substitutions)
{
    std::wstring value = text(path);
    substitutions.apply(value);
    return value;
}

bool Skin::text_exist(const std::string& path)
{
    const boost::shared_ptr<LanguageText> document = current_text();
    return document && document->exist(path);
}

bool Skin::text_exist_at(const std::string& path, const std::string& name)
{
    return text_exist(path + "/@" + name);
}

void Skin::set_text(const std::string& path, const std::wstring& value)
{
    if (const boost::shared_ptr<LanguageText> document = current_text())
        document->set(path, value);
}

void Skin::remove_text(const std::string& path)
{
    if (const boost::shared_ptr<LanguageText> document = current_text())
        document->remove(path);
}

void Skin::remove_text_at(const std::string& path, const std::string& name)
{
    remove_text(path + "/@" + name);
}

void Skin::add_text_listener(LanguageTextListener* listener)
{
    // The listener is attached to the document held at this moment. With none open the call does
    // nothing, so a document has to be opened through create() first.
    if (const boost::shared_ptr<LanguageText> document = current_text())
        document->add_listener(listener);
}

void Skin::remove_text_listener(LanguageTextListener* listener)
{
    if (const boost::shared_ptr<LanguageText> document = current_text())
        document->remove_listener(listener);
}

void Skin::save_texts()
{
    const boost::shared_ptr<LanguageText> document = current_text();
    if (!text_saving_off_ && document)
        document->save();
}

void Skin::disable_text_saving()
{
    // Two switches are set: the flag that save_texts checks before it touches the document, and
    // the document's own. With no document open only the flag is set.
    text_saving_off_ = true;
    if (const boost::shared_ptr<LanguageText> document = current_text())
        document->set_save_enabled(false);
}

} // namespace fw
} // namespace corva
