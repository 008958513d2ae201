/*
 * Tests FindResource, which looks up a built-in blob by name in any ASCII case and gives a view of
 * its bytes, or nothing for an unknown name.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/Resources.h"

namespace resources_test {

TEST(Resources, NamedBlobIsFoundWithItsExactBytes) {
  // The explicit length 20 keeps the embedded NUL and the bytes after it.
  const std::string expected("Quorlin resource\0\xff\x01\n", 20);
  for (const char* name : {"quorlin.test", "QUORLIN.TEST", "Quorlin.Test"}) {
    auto bytes = FindResource(name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), expected) << name;
  }
  EXPECT_EQ(FindResource("quorlin.test")->data(), FindResource("QUORLIN.TEST")->data())
      << "read in place, not copied";
}

TEST(Resources, UnknownNameGivesNothing) {
  for (const char* name : {"", "quorlin", "quorlin.test.", "glyphlist"})
    EXPECT_FALSE(FindResource(name).has_value()) << name;
}

}  // namespace resources_test
