// docs/ARCHITECTURE.md stays true: every path it cites exists, every
// Class::function it names is defined in the sources, every class it names is
// declared, and the library picture (docs/architecture.dot and the SVG drawn
// from it) shows every library and exactly those declared links that no path
// through other declared links implies.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = CORVA_SOURCE_DIR;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The texts between backticks, outside fenced blocks.
std::vector<std::string> cited(const std::string& page) {
  std::vector<std::string> out;
  std::istringstream lines(page);
  std::string line;
  bool fenced = false;
  while (std::getline(lines, line)) {
    if (line.rfind("```", 0) == 0) {
      fenced = !fenced;
      continue;
    }
    if (fenced) continue;
    for (size_t at = line.find('`'); at != std::string::npos;) {
      const size_t end = line.find('`', at + 1);
      if (end == std::string::npos) break;
      out.push_back(line.substr(at + 1, end - at - 1));
      at = line.find('`', end + 1);
    }
  }
  return out;
}

// Every header and source of ours, read once.
const std::vector<std::string>& sources() {
  static const std::vector<std::string> all = [] {
    std::vector<std::string> texts;
    for (const char* dir : {"platform", "src", "inc", "image", "animation", "framework", "game", "tools"})
      for (const auto& e : fs::recursive_directory_iterator(kRoot / dir)) {
        const std::string ext = e.path().extension().string();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) texts.push_back(read_file(e.path()));
      }
    return texts;
  }();
  return all;
}

bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// `name` followed by "(" (spaces between allowed), not preceded by a part of a
// longer name or a further qualification.
bool defines_function(const std::string& name) {
  for (const std::string& text : sources())
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      if (at > 0 && (is_word(text[at - 1]) || text[at - 1] == ':')) continue;
      size_t end = at + name.size();
      while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
      if (end < text.size() && text[end] == '(') return true;
    }
  return false;
}

// "class name" or "struct name" as whole words.
bool declares_type(const std::string& name) {
  for (const char* keyword : {"class ", "struct "}) {
    const std::string wanted = keyword + name;
    for (const std::string& text : sources())
      for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
        const size_t end = at + wanted.size();
        if ((at == 0 || !is_word(text[at - 1])) && (end == text.size() || !is_word(text[end]))) return true;
      }
  }
  return false;
}

bool looks_like_path(const std::string& t) {
  static const std::regex path(R"(^[A-Za-z0-9_.\-]+(/[A-Za-z0-9_.\-]*)+$|^[A-Za-z0-9_\-]+\.(cpp|h|md|py|cmake|txt|svg|dot)$)");
  return std::regex_match(t, path);
}

using Links = std::set<std::pair<std::string, std::string>>;

Links links_in_dot(const std::string& dot) {
  Links links;
  static const std::regex edge(R"re("([^"]+)"\s*->\s*"([^"]+)")re");
  for (auto it = std::sregex_iterator(dot.begin(), dot.end(), edge); it != std::sregex_iterator(); ++it)
    links.emplace((*it)[1], (*it)[2]);
  return links;
}

// Every library reached from `from` through one link or more.
std::set<std::string> reached(const std::map<std::string, std::set<std::string>>& uses, const std::string& from) {
  std::set<std::string> seen;
  std::vector<std::string> open{from};
  while (!open.empty()) {
    const std::string at = open.back();
    open.pop_back();
    const auto found = uses.find(at);
    if (found == uses.end()) continue;
    for (const std::string& next : found->second)
      if (seen.insert(next).second) open.push_back(next);
  }
  return seen;
}

}  // namespace

TEST(Architecture, EveryCitedPathAndNameExists) {
  const std::string page = read_file(kRoot / "docs/ARCHITECTURE.md");
  ASSERT_FALSE(page.empty()) << "docs/ARCHITECTURE.md is missing";
  static const std::regex qualified(R"(^~?[A-Za-z_]\w*(::~?[A-Za-z_]\w*)+$)");
  static const std::regex type_name(R"(^[A-Z][A-Za-z0-9_]*$)");
  int paths = 0, functions = 0, types = 0;
  for (const std::string& t : cited(page)) {
    if (looks_like_path(t)) {
      ++paths;
      EXPECT_TRUE(fs::exists(kRoot / t)) << "the page cites " << t << ", which does not exist";
    } else if (std::regex_match(t, qualified)) {
      ++functions;
      // A function defined under exactly that qualified name, or a type
      // declared under its last part.
      const std::string last = t.substr(t.rfind("::") + 2);
      EXPECT_TRUE(defines_function(t) || declares_type(last))
          << "the page names " << t << ", which no source defines";
    } else if (std::regex_match(t, type_name)) {
      ++types;
      EXPECT_TRUE(declares_type(t))
          << "the page names the type " << t << ", which no source declares";
    }
  }
  // The page is made of such citations; an empty count means the parsing broke.
  EXPECT_GT(paths, 0);
  EXPECT_GT(functions, 0);
  EXPECT_GT(types, 0);
}

TEST(Architecture, EveryLinkedPageAndPictureExists) {
  const std::string page = read_file(kRoot / "docs/ARCHITECTURE.md");
  static const std::regex link(R"(\]\(([^)#]+)\))");
  for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
    const std::string target = (*it)[1];
    if (target.rfind("http", 0) == 0) continue;
    EXPECT_TRUE(fs::exists(kRoot / "docs" / target)) << "the page links " << target << ", which does not exist";
  }
  EXPECT_NE(read_file(kRoot / "README.md").find("docs/ARCHITECTURE.md"), std::string::npos)
      << "the README does not link the architecture page";
}

TEST(Architecture, LibraryPictureShowsTheBuildsLinks) {
  // What the build declares: "name: dep dep" for every library of ours.
  std::ifstream in(CORVA_LIBRARY_LINKS);
  ASSERT_TRUE(in) << CORVA_LIBRARY_LINKS;
  Links declared;
  std::set<std::string> libraries;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    ASSERT_NE(colon, std::string::npos) << line;
    const std::string name = line.substr(0, colon);
    libraries.insert(name);
    std::istringstream deps(line.substr(colon + 1));
    for (std::string dep; deps >> dep;) declared.emplace(name, dep);
  }
  ASSERT_FALSE(libraries.empty());

  // The build has no cycles; a link is implied when its target is reached
  // from another library the same library links.
  std::map<std::string, std::set<std::string>> uses;
  for (const auto& l : declared) uses[l.first].insert(l.second);
  Links wanted;
  for (const auto& l : declared) {
    ASSERT_FALSE(reached(uses, l.second).count(l.first)) << l.first << " and " << l.second << " link each other";
    bool implied = false;
    for (const std::string& other : uses[l.first])
      if (other != l.second && reached(uses, other).count(l.second)) implied = true;
    if (!implied) wanted.insert(l);
  }

  const std::string dot = read_file(kRoot / "docs/architecture.dot");
  const Links drawn = links_in_dot(dot);
  for (const auto& l : wanted)
    EXPECT_TRUE(drawn.count(l)) << l.first << " links " << l.second
                                << ": the picture is old (cmake --build <dir> --target architecture)";
  for (const auto& l : drawn) {
    if (!declared.count(l))
      ADD_FAILURE() << "the picture shows " << l.first << " -> " << l.second << ", which the build no longer declares";
    else if (!wanted.count(l))
      ADD_FAILURE() << "the picture shows " << l.first << " -> " << l.second
                    << ", which other links already imply";
  }
  for (const std::string& lib : libraries)
    EXPECT_NE(dot.find("\"" + lib + "\""), std::string::npos) << lib << " is missing from the picture";

  // The SVG is drawn from that source: one node title per library and one
  // edge title per link ("a&#45;&gt;b").
  const std::string svg = read_file(kRoot / "docs/architecture.svg");
  ASSERT_FALSE(svg.empty()) << "docs/architecture.svg is missing";
  Links in_svg;
  static const std::regex edge_title(R"(<title>([^<&]+)&#45;&gt;([^<&]+)</title>)");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), edge_title); it != std::sregex_iterator(); ++it)
    in_svg.emplace((*it)[1], (*it)[2]);
  EXPECT_EQ(in_svg, drawn) << "docs/architecture.svg was not drawn from docs/architecture.dot";
}
