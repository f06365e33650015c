// Test fixture: the fake platform installed and the console unit set up, in either
// console mode.
#pragma once

#include <gtest/gtest.h>

#include "recordio/recordio.h"
#include "tests/support/fake_platform.h"

namespace fake {

class FakeRun : public ::testing::Test {
 protected:
  void SetUp() override { InstallFakePlatform(); }
  void TearDown() override { UninstallFakePlatform(); }

  // Sets up the console unit with standard input and output redirected (two console
  // connections) or both on a terminal (one shared connection).
  void StartConsole(bool interactive, const std::string& input = {}) {
    System().inputIsTerminal = interactive;
    System().outputIsTerminal = interactive;
    System().standardInput = input;
    recordio::SetUpConsoleUnit();
  }
  void AddFile(const std::string& name, const std::string& bytes) {
    System().files[name].bytes = bytes;
  }
  std::string FileBytes(const std::string& name) { return System().files[name].bytes; }
};

}  // namespace fake
