#include "corva/fw/properties/FwPropertyManager.h"

#include "corva/Log.h"
#include "corva/fw/ConfigValues.h"
#include "corva/fw/FileIO.h"
#include "corva/fw/properties/Property.h"
#include "corva/fw/xml/PugiXmlNodeReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
    xml::PugiXmlNodeReader reader;
    reader.load(file_name);
    std::map<std::string, int> counters;
    read_node(*this, reader.root(), std::string(), counters);
}

void FwPropertyManager::read_node(properties::PropertyManager& manager, const pugi::xml_node& node,
                                  const std::string& path, std::map<std::string, int>& counters)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        std::string child_path = path;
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
        read_node(manager, child, child_path, counters);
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

        xml::PugiXmlNodeReader reader;
        for (const auto& entry : sets()) {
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
