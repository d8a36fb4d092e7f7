#include "corva/fw/properties/FwPropertyManager.h"

#include "corva/Log.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/xml/PugiXmlNodeReader.h"
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace corva {
namespace fw {

using properties::Properties;
using properties::Property;

namespace {

void log_message(const std::string& text, const std::string& caption)
{
    error_channel.line() << caption << ": " << text;
}

PropertyMessageHook message_hook = log_message;

void report_not_saved(const std::string& file_name)
{
    message_hook("Properties was not saved: " + file_name, "Error");
}

// A file the user or the package protected: no write permission bits, or none for us.
bool is_protected(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return true;
    return ::access(path.c_str(), W_OK) != 0;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// A step the loader numbered: a name ending in "." followed by five digits that give a
// position from 1. Any other step keeps its own name, so writing always ends.
bool numbered_step(const std::string& step, std::string& indexed)
{
    const std::string::size_type dot = step.rfind('.');
    if (dot == std::string::npos || step.size() - dot - 1 != 5)
        return false;
    int position = 0;
    for (std::string::size_type i = dot + 1; i < step.size(); ++i) {
        if (step[i] < '0' || step[i] > '9')
            return false;
        position = position * 10 + (step[i] - '0');
    }
    if (position < 1)
        return false;
    indexed = step.substr(0, dot + 1) + "[" + std::to_string(position) + "]";
    return true;
}

// The element of a set's path, created in the document; an empty node when the path
// cannot be written.
pugi::xml_node element_for(xml::PugiXmlNodeReader& reader, const std::string& path)
{
    if (path.find('.') == std::string::npos)
        return reader.create_path(path);
    std::vector<std::string> steps = split(path, '/');
    bool indexed = false;
    for (std::string& step : steps) {
        if (step.empty())
            return pugi::xml_node();
        std::string with_position;
        if (numbered_step(step, with_position)) {
            step = with_position;
            indexed = true;
        }
    }
    if (!indexed)
        return reader.create_path(path);
    std::string joined;
    for (const std::string& step : steps)
        joined += (joined.empty() ? "" : "/") + step;
    return reader.create_indexed_path(joined);
}

// The old file becomes the backup: a second name for the same file where the file system
// allows it, else a copy. F itself stays in place until the new file replaces it.
void make_backup(const std::string& file_name, const std::string& backup)
{
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT)
        return;
    if (::link(file_name.c_str(), backup.c_str()) == 0)
        return;
    std::ifstream in(file_name, std::ios::binary);
    std::ofstream out(backup, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

// Whether the text is a name the XML reader accepts for an element or an attribute:
// a letter, "_", ":" or a byte of a multi-byte character first, then also digits, "-"
// and ".". Any other name would be written into a file that cannot be loaded again.
bool is_xml_name(const std::string& name)
{
    if (name.empty())
        return false;
    for (std::string::size_type i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool start = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
        const bool later = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!start && !(i > 0 && later))
            return false;
    }
    return true;
}

// The first name of the set (a step of its path, or a property) that cannot be written
// as an XML name; empty when all can. Empty steps are left to the writer, which skips
// such sets.
std::string unwritable_name(Properties& set, const std::string& path)
{
    for (const std::string& step : split(path, '/')) {
        if (!step.empty() && !is_xml_name(step))
            return "set '" + path + "'";
    }
    for (Property* p : set.property_list()) {
        if (p->is_read_only() || p->is_inherited())
            continue;
        if (!is_xml_name(p->name()))
            return "property '" + p->name() + "' of set '" + path + "'";
    }
    return std::string();
}

// A file that could not be loaded is moved aside as F.bad, so that nothing written later
// under its name can take the user's data with it.
void keep_aside(const std::string& file_name)
{
    const std::string aside = platform::keep_aside(file_name);
    if (!aside.empty())
        error_channel.line() << "'" << file_name << "' could not be loaded; it is kept as '" << aside << "'"
                             << std::endl;
}

void sync_folder(const std::string& file_name)
{
    const std::string::size_type slash = file_name.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : file_name.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void set_property_message_hook(PropertyMessageHook hook)
{
    message_hook = hook ? hook : log_message;
}

FwPropertyManager::FwPropertyManager()
{
}

FwPropertyManager::~FwPropertyManager()
{
    properties::PropertyManager::save();
}

void FwPropertyManager::load(const char* file_name)
{
    try {
        xml::PugiXmlNodeReader reader;
        reader.load(file_name);
        std::map<std::string, int> counters;
        read_node(*this, reader.root(), std::string(), counters);
    } catch (const nesting_error& e) {
        keep_aside(file_name);
        throw std::runtime_error(std::string("Error loading ") + file_name + " " + e.what());
    } catch (...) {
        keep_aside(file_name);
        throw;
    }
}

// Walks the tree with a stack of its own, so that the depth of a file costs no stack of
// the thread; one path text grows and shrinks with the walk.
void FwPropertyManager::read_node(properties::PropertyManager& manager, const pugi::xml_node& node,
                                  const std::string& path, std::map<std::string, int>& counters)
{
    struct Level {
        pugi::xml_node next;        // the next child to visit
        std::string::size_type base;  // the length of the parent's path
    };
    std::string child_path = path;
    std::vector<Level> levels;
    levels.push_back(Level{node.first_child(), path.size()});
    while (!levels.empty()) {
        Level& level = levels.back();
        const pugi::xml_node child = level.next;
        if (!child) {
            levels.pop_back();
            continue;
        }
        level.next = child.next_sibling();
        if (child.type() == pugi::node_element && levels.size() > max_depth)
            throw nesting_error("elements nested deeper than " + std::to_string(max_depth) + " levels");
        child_path.resize(level.base);
        if (!child_path.empty())
            child_path += "/";
        child_path += child.name();
        if (!child_path.empty() && child_path[child_path.size() - 1] == '.') {
            child_path += format_index(++counters[child_path]);
        }
        if (child.first_attribute() && !manager.properties(child_path)) {
            boost::shared_ptr<Properties> set(new Properties(child_path, nullptr));
            manager.add_properties(set);
            for (pugi::xml_attribute a = child.first_attribute(); a; a = a.next_attribute())
                set->add_property(boost::shared_ptr<Property>(new Property(a.name(), a.value())));
        }
        if (child.first_child())
            levels.push_back(Level{child.first_child(), child_path.size()});
    }
}

bool FwPropertyManager::save(const char* file_name_text)
{
    const std::string file_name = file_name_text;
    const std::string temporary = file_name + ".tmp";
    if (is_protected(file_name)) {
        report_not_saved(file_name);
        return false;
    }
    try {
        ::unlink(temporary.c_str());
        create_parent_folders(file_name);

        const SetsMap written = sets();
        // A name the file cannot hold would make the whole file unreadable: nothing is
        // written, and the old file stays.
        for (const auto& entry : written) {
            Properties* set = entry.second.get();
            if (set->is_alias() || set->property_list().empty())
                continue;
            const std::string bad = unwritable_name(*set, entry.first);
            if (!bad.empty()) {
                error_channel.line() << "'" << file_name << "' not saved: the " << bad
                                     << " is not a name an XML file can hold" << std::endl;
                report_not_saved(file_name);
                return false;
            }
        }

        xml::PugiXmlNodeReader reader;
        for (const auto& entry : written) {
            Properties* set = entry.second.get();
            if (set->is_alias() || set->property_list().empty())
                continue;
            pugi::xml_node element = element_for(reader, entry.first);
            if (!element)
                continue;
            for (Property* p : set->property_list()) {
                if (p->is_read_only() || p->is_inherited())
                    continue;
                element.append_attribute(p->name().c_str()).set_value(p->value().c_str());
            }
        }

        if (!reader.save(temporary)) {
            ::unlink(temporary.c_str());
            report_not_saved(file_name);
            return false;
        }
        struct stat old;
        if (::stat(file_name.c_str(), &old) == 0) {
            ::chmod(temporary.c_str(), old.st_mode & 07777);  // the file keeps its permissions
            make_backup(file_name, file_name + ".bak");
        }
        if (std::rename(temporary.c_str(), file_name.c_str()) != 0) {
            ::unlink(temporary.c_str());
            report_not_saved(file_name);
            return false;
        }
        sync_folder(file_name);
        return true;
    } catch (...) {
        ::unlink(temporary.c_str());
        report_not_saved(file_name);
        return false;
    }
}

} // namespace fw
} // namespace corva
