// Closes the shared test window once every test has run.
#include <gtest/gtest.h>

#include "RenderFixture.h"

namespace gb::test {
namespace {

class WindowEnvironment : public ::testing::Environment {
 public:
  void TearDown() override { SharedWindow::Close(); }
};

[[maybe_unused]] ::testing::Environment* const kWindowEnvironment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

}  // namespace
}  // namespace gb::test
