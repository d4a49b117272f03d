#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/fs/file_system.h"

namespace riapri::platform::fs::testing {

// A fresh host folder for one test, removed afterwards, with helpers to lay
// out and read back files in it.
class HostTree {
 public:
  HostTree() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "riapri-fs-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
  }
  ~HostTree() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  HostTree(const HostTree&) = delete;
  HostTree& operator=(const HostTree&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // Writes `content` to the relative path `rel`, making its folders.
  std::filesystem::path write(std::string_view rel, std::string_view content) const {
    const std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  std::filesystem::path folder(std::string_view rel) const {
    const std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p);
    return p;
  }

  static std::string read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::filesystem::path root_;
};

// A test on the host file system whose drive C: is the folder "c" of a
// fresh HostTree.
class DriveCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PathMap m;
    m.map("C:", tree_.root() / "c");
    tree_.folder("c");
    fs_ = make_host_file_system(std::move(m));
  }
  std::filesystem::path c(std::string_view rel) const { return tree_.root() / "c" / rel; }

  HostTree tree_;
  std::unique_ptr<FileSystem> fs_;
};

}  // namespace riapri::platform::fs::testing
