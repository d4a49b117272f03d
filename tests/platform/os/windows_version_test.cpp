/*
 * Tests the two version sources. The host source must report platform 2, version 6.2. A fixed
 * source told to fail must leave the caller's record untouched.
 */
#include "platform/os/windows_version.h"

#include <gtest/gtest.h>

#include "support/fixed_version_source.h"

namespace riapri::platform::os {
namespace {

TEST(HostVersionSourceTest, AnswersWhatWindowsTellsAProgramWithoutManifest) {
  VersionInfo info;
  ASSERT_TRUE(HostVersionSource().get(info));
  EXPECT_EQ(info.platform_id, 2u);
  EXPECT_EQ(info.major, 6u);
  EXPECT_EQ(info.minor, 2u);
}

TEST(FixedVersionSourceTest, FailingCallLeavesTheRecordAsFilled) {
  // The record is filled with 7, 8 and 9 first, so any write by the failing call would show.
  VersionInfo info{7, 8, 9};
  EXPECT_FALSE(FixedVersionSource({2, 6, 1}, false).get(info));
  EXPECT_EQ(info.platform_id, 7u);
  EXPECT_EQ(info.major, 8u);
  EXPECT_EQ(info.minor, 9u);
}

}  // namespace
}  // namespace riapri::platform::os
