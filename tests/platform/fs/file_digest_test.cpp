#include "platform/fs/file_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fs/host_tree.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;

// The digests sha256sum prints for the same bytes; a file larger than one
// read, and what has no digest (a missing file, a folder).
TEST(FileDigest, IsWhatSha256sumPrintsAndEmptyForWhatCannotBeRead) {
  HostTree tree;
  std::string big(3 * (1 << 20) + 7, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  tree.write("empty", "");
  tree.write("abc", "abc");
  tree.write("big", big);
  tree.write("folder/x", "x");
  const auto host = make_host();
  struct Case {
    const char* file;
    std::string digest;
  };
  const Case cases[] = {
      {"empty", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"missing", ""},
      {"folder", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_sha256(*host, tree.root() / c.file), c.digest) << c.file;
  }
  // The large file, checked against the same bytes hashed by sha256sum.
  std::string sum;
  if (FILE* out = ::popen(("sha256sum '" + (tree.root() / "big").string() + "'").c_str(), "r")) {
    char buffer[128];
    while (std::fgets(buffer, sizeof buffer, out) != nullptr) sum += buffer;
    ::pclose(out);
  }
  ASSERT_GE(sum.size(), 64u);
  EXPECT_EQ(file_sha256(*host, tree.root() / "big"), sum.substr(0, 64));
}

}  // namespace
}  // namespace riapri::platform::fs
