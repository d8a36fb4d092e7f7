// pak pack <folder> <archive>    packs every file below the folder
// pak list <archive>             prints size and name of each entry
// pak extract <archive> <folder> writes the entries below the folder

#include "framework/pak/PakWriter.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: pak pack <folder> <archive>\n"
               "       pak list <archive>\n"
               "       pak extract <archive> <folder>\n");
  return 2;
}

int fail(const std::string& error) {
  std::fprintf(stderr, "pak: %s\n", error.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string command = argv[1];
  std::string error;
  std::vector<paklib::PakWriterEntry> entries;
  if (command == "pack" && argc == 4) {
    if (!paklib::collect_folder(argv[2], entries, &error)) return fail(error);
    if (!paklib::write_pak_file(argv[3], entries, &error)) return fail(error);
    return 0;
  }
  if (command == "list" && argc == 3) {
    if (!paklib::read_pak_file(argv[2], entries, &error)) return fail(error);
    for (const auto& e : entries) std::printf("%10zu %s\n", e.data.size(), e.name.c_str());
    return 0;
  }
  if (command == "extract" && argc == 4) {
    if (!paklib::read_pak_file(argv[2], entries, &error)) return fail(error);
    if (!paklib::extract_entries(entries, argv[3], &error)) return fail(error);
    return 0;
  }
  return usage();
}
