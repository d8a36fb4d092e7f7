#pragma once
// Fake resources and loaders for the resource manager tests, and reading of
// the log written while a test runs.

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corva/Log.h"
#include "resources/GroupResourceManager.h"

namespace resources_test {

using corva::resources::Resource;
using corva::resources::ResourceLoader;

// A resource of a chosen size; empty and in-use answers can be set.
class SizedResource : public Resource {
 public:
  SizedResource(const std::string& path, const std::string& options, std::int32_t size, bool empty)
      : Resource(path, options), size_(size), empty_(empty) {}
  std::int32_t memory_size() override { return size_; }
  bool is_empty() override { return empty_; }
  bool is_in_use() override { return in_use; }
  void on_reload() override { ++reloads; }

  std::atomic<bool> in_use{false};
  std::atomic<int> reloads{0};

 private:
  std::int32_t size_;
  bool empty_;
};

// Makes SizedResources; paths in `missing` give empty ones, `sizes` gives
// their sizes (0 otherwise). `before` runs on every call (it may throw or
// sleep). Calls are recorded.
class FakeLoader : public ResourceLoader {
 public:
  std::shared_ptr<Resource> load(const std::string& path, const std::string& options) override {
    {
      std::lock_guard<std::mutex> hold(mutex);
      calls.push_back({path, options});
    }
    if (before) before(path);
    std::int32_t size = 0;
    auto it = sizes.find(path);
    if (it != sizes.end()) size = it->second;
    return std::make_shared<SizedResource>(path, options, size, missing.count(path) != 0);
  }
  std::size_t call_count() {
    std::lock_guard<std::mutex> hold(mutex);
    return calls.size();
  }

  std::map<std::string, std::int32_t> sizes;
  std::map<std::string, bool> missing;
  std::function<void(const std::string&)> before;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> calls;
};

// The text the process log gained since the mark was made.
class LogMark {
 public:
  LogMark() : size_(read().size()) {}
  std::string text() const {
    const std::string all = read();
    return all.size() >= size_ ? all.substr(size_) : all;
  }

 private:
  static std::string read() {
    corva::log_stream().flush();
    std::ifstream in(corva::log_file_name(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::size_t size_;
};

}  // namespace resources_test
