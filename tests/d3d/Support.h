#pragma once
// Helpers of the device-layer tests: the process works in a private folder
// (so "d3d.log" and the process log are its own), marks on log files, and a
// fixture that starts the layer over a fresh test configuration.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "c/g/d3d/D3d.h"
#include "c/g/d3d/Device.h"

namespace d3d_test {

// Text a file gained since the mark was made.
struct FileMark {
  explicit FileMark(std::string path);
  std::string text() const;
  std::string path;
  std::size_t size;
};

// Marks on the trace log and on the process log (where located reports go).
struct TraceMark : FileMark {
  TraceMark() : FileMark("d3d.log") {}
};
struct ReportMark : FileMark {
  ReportMark();
};

// Counts how often a text occurs.
int occurrences(const std::string& text, const std::string& what);

// Adapter configurations used across tests.
platform::softdev::AdapterConfig hardware_tl_adapter();

// A fresh configuration and counters before, the layer shut down after.
class Layer : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

// The layer started, with a windowed device made over it.
class WindowedDevice : public Layer {
 protected:
  void SetUp() override {
    Layer::SetUp();
    corva::g::d3d::init();
    corva::g::d3d::DeviceModeDesc desc;
    desc.full_screen = 0;
    mode.create(desc);
    device = std::make_unique<corva::g::d3d::Device>();
    device->create(mode);
  }
  void TearDown() override {
    device.reset();
    Layer::TearDown();
  }
  corva::g::d3d::DeviceMode mode;
  std::unique_ptr<corva::g::d3d::Device> device;
};

}  // namespace d3d_test
