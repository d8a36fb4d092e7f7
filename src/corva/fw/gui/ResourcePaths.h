#pragma once
// Path helpers of the skin's resources.

#include <string>

namespace corva {
namespace fw {

// Every "\" becomes "/", then the whole text is lower-cased.
std::string normalize_resource_path(const std::string& path);

// The name with "_" + language inserted before the extension of its file-name part
// ("xml/resource.xml" and "en" give "xml/resource_en.xml"); a name without an extension gets
// the suffix at its end.
std::string localized_file_name(const std::string& name, const std::string& language);

// The language's own variant of a data path: "data/" + the skin's language + the lower-cased
// rest after the first "data" ("Data/Sounds/Click.ogg" with "de" gives
// "data/de/sounds/click.ogg"). A language id that is not a plain name ([A-Za-z0-9_-], 1 to 32
// characters) counts as empty, so no result leaves the data folder. A path holding no "data"
// comes back lower-cased.
std::string resource_local_path(const std::string& path);

// The same with the language and the executable's folder given.
std::string resource_local_path(const std::string& path, const std::string& language,
                                const std::string& process_path);

} // namespace fw
} // namespace corva
