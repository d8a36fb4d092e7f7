/*
 * Rewrites resource paths as text: unifies their spelling, adds a language suffix, or redirects
 * them into a language's folder under "data/". Nothing here tests whether the resulting file
 * exists. Only the one-argument resource_local_path asks for the program's folder and the skin's
 * language; the other functions depend on their arguments alone.
 */
#include "corva/fw/gui/ResourcePaths.h"

#include "corva/File.h"
#include "corva/Profiler.h"
#include "corva/fw/gui/Skin.h"
#include "corva/fw/UserPath.h"

#include <cctype>

namespace corva {
namespace fw {

namespace {

std::string lower_ascii(std::string text)
{
    // Only ASCII letters change: the "C" locale lower-cases nothing else, and UTF-8 bytes of
    // other letters must stay intact.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Keeps the closing slash; empty when the module path cannot be had or holds no slash.
std::string process_folder()
{
    PathBuffer buffer;
    if (module_path(buffer) <= 0)
        return std::string();
    std::string path = buffer.c_str();
    std::string::size_type slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

std::string normalize_resource_path(const std::string& path)
{
    std::string out = path;
    for (char& c : out)
        if (c == '\\')
            c = '/';
    return lower_ascii(out);
}

std::string localized_file_name(const std::string& name, const std::string& language)
{
    std::string::size_type folder = name.find_last_of("/\\");
    std::string::size_type start = folder == std::string::npos ? 0 : folder + 1;
    std::string::size_type dot = name.rfind('.');
    // A dot in a folder name is no extension: "a.b/readme" with "de" gives "a.b/readme_de".
    if (dot == std::string::npos || dot < start)
        dot = name.size();
    return name.substr(0, dot) + "_" + language + name.substr(dot);
}

std::string resource_local_path(const std::string& path, const std::string& language,
                                const std::string& process_path)
{
    const std::string lowered = lower_ascii(path);
    std::string::size_type p = lowered.find("data");
    // The program's own folder may hold "data" in its name, so the search restarts behind it. With
    // the folder "c:/mydata/game/" f is 5, "c:/mydata/game/data/x.png" is searched from 9, p
    // becomes 15, and "de" gives "data/de/x.png".
    if (p != 0) {
        std::string::size_type f = lower_ascii(process_path).find("data");
        if (f != std::string::npos) {
            std::string::size_type again = lowered.find("data", f + 4);
            p = again == std::string::npos ? 0 : again;
        }
    }
    if (p == std::string::npos)
        return lowered;
    const std::string id = is_plain_id(language) ? language : std::string();
    return "data/" + id + lowered.substr(p + 4);
}

std::string resource_local_path(const std::string& path)
{
    ProfileScope scope("resource_local_path");
    // Worked out once, on the first call; the language is asked for each time.
    static const std::string folder = process_folder();
    return resource_local_path(path, Skin::language(), folder);
}

} // namespace fw
} // namespace corva
