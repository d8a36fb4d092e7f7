// The groups file "grm.dat": load times and groups of earlier runs.

#include <exception>
#include <functional>

#include "corva/File.h"
#include "corva/io/FStream.h"
#include "corva/io/Stream.h"
#include "framework/pak/PakIFStream.h"
#include "resources/GroupLocks.h"
#include "resources/GroupResourceManager.h"

namespace corva {
namespace resources {

namespace {

// A stored descriptor may only name a file under the data folder: a
// relative path beginning "data/" without "..", so an edited file cannot
// make the workers open other files.
bool acceptable_path(const std::string& path) {
  if (path.compare(0, 5, "data/") != 0) return false;
  return path.find("..") == std::string::npos;
}

// Reads a table of text keys and signed 64-bit milliseconds; a failed read
// ends the table and keeps what came before. Nothing is made ahead for the
// count: a count larger than the bytes left just runs into the end of the data.
bool read_time_table(io::IStream& in, std::map<std::string, std::int64_t>& table,
                     const std::function<void(const std::string&, std::int64_t)>& store) {
  std::uint32_t count = 0;
  if (!in.read_4(count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::string key;
    std::int64_t ms = 0;
    if (!io::read_string(in, key) || !in.read_8(ms)) return false;
    if (store)
      store(key, ms);
    else
      table[key] = ms;
  }
  return true;
}

void write_time_table(io::OStream& out, const std::map<std::string, std::int64_t>& table) {
  out.write_4(static_cast<std::uint32_t>(table.size()));
  for (const auto& entry : table) {
    io::write_string(out, entry.first);
    out.write_8(entry.second);
  }
}

}  // namespace

void GroupResourceManager::read_groups_file(const std::string& path) {
  file_error_.clear();
  try {
    fw::PakIFStream in(path);
    if (!in.is_open() || !in.good()) return;
    std::uint32_t version = 0;
    if (!in.read_4(version)) return;
    io::check_block_version(version, 1, "grm_version");
    std::uint32_t stamp = 0;
    if (version >= 1 && !in.read_4(stamp)) return;
    if (stamp != stamp_) return;

    {
      locks::Exclusive hold(locks::foreground_jobs);
      load_times_.clear();
      ++load_times_emptied_;
      if (!read_time_table(in, load_times_, nullptr)) return;
    }

    groups_.clear();
    // Groups are stored one by one as they complete: a file cut inside a group
    // keeps those before it.
    std::uint32_t count = 0;
    if (!in.read_4(count)) return;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string map_name;
      if (!io::read_string(in, map_name)) return;
      std::uint32_t group_version = 0;
      if (!in.read_4(group_version)) return;
      io::check_block_version(group_version, 1, "grm_group");
      std::string name;
      if (!io::read_string(in, name)) return;
      GroupPtr made = std::make_shared<Group>(name);
      std::uint32_t descriptors = 0;
      if (!in.read_4(descriptors)) return;
      for (std::uint32_t d = 0; d < descriptors; ++d) {
        std::uint32_t desc_version = 0;
        if (!in.read_4(desc_version)) return;
        io::check_block_version(desc_version, 0, "grm_group_resource_desc");
        std::string type, desc_path, options;
        if (!io::read_string(in, type) || !io::read_string(in, desc_path) || !io::read_string(in, options))
          return;
        if (acceptable_path(desc_path)) made->insert(ResourceDesc(type, desc_path, options));
      }
      if (group_version >= 1) {
        std::map<std::string, std::int64_t> unused;
        if (!read_time_table(in, unused, [&made](const std::string& key, std::int64_t ms) {
              made->set_delay(key, ms);
            }))
          return;
      }
      groups_[map_name] = made;
    }
  } catch (const std::exception& error) {
    // A newer block or a damaged file: what was read stays.
    file_error_ = error.what();
  }
}

void GroupResourceManager::save_groups_file() {
  if (GroupPtr unrecorded = find_group("#not_load#")) unrecorded->clear();
  try {
    create_directories(save_path_);
    // The stream writes a temporary file beside the named one and puts it
    // in place only when everything was written.
    io::OFStream out(save_path_.c_str(), 18, 13, true);
    out.write_4(std::uint32_t(1));
    out.write_4(stamp_);
    {
      locks::Exclusive hold(locks::foreground_jobs);
      {
        locks::Exclusive measured(locks::measured_load_times);
        for (const auto& entry : measured_load_times_) load_times_[entry.first] = entry.second;
      }
      write_time_table(out, load_times_);
    }
    out.write_4(static_cast<std::uint32_t>(groups_.size()));
    for (const auto& named : groups_) {
      const GroupPtr& target = named.second;
      io::write_string(out, named.first);
      out.write_4(std::uint32_t(1));
      io::write_string(out, target->name());
      const std::vector<ResourceDesc> descriptors = target->descriptors();
      out.write_4(static_cast<std::uint32_t>(descriptors.size()));
      for (const ResourceDesc& desc : descriptors) {
        out.write_4(std::uint32_t(0));
        io::write_string(out, desc.type);
        io::write_string(out, desc.path);
        io::write_string(out, desc.options);
      }
      write_time_table(out, target->delays());
    }
    out.close();
  } catch (const std::exception&) {
    // The old file stays as it was; the run goes on without the save.
  }
}

}  // namespace resources
}  // namespace corva
