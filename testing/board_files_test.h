// The fixture that the tests of the board's files share: a FakeHost, the
// run time and the modules started afresh, and a board whose data files
// go to dir_/data.
#ifndef TESTING_BOARD_FILES_TEST_H_
#define TESTING_BOARD_FILES_TEST_H_

#include <gtest/gtest.h>

#include <string>

#include "testing/test_board.h"
#include "bbsfiles/config.h"
#include "platform/process.h"
#include "testing/fake_host.h"
#include "testing/test_files.h"
#include "sampleboard/sample_board.h"
#include "sharedio/shared_io.h"

namespace test_support {

class BoardFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir_.path().empty());
    platform::StartRunTime();
    bbsfiles::InitBbsFiles();
    sharedio::InitSharedIo();
    spec_.DataPath = dir_.path() + "/data/";
  }

  // The board with CONFIG.SL2 in board_dir and its data files in
  // dir_/data.
  void WriteBoardAt(const std::string& board_dir) {
    ASSERT_TRUE(
        test_support::WriteBoard(board_dir, dir_.File("data"), spec_));
  }
  // The board with CONFIG.SL2 in dir_/board, where the loader finds it.
  void WriteBoardInItsDirectory() {
    WriteBoardAt(dir_.File("board"));
    bbsfiles::BbsDir() = dir_.path() + "/board/";
  }

  FakeHost host_;
  TempDir dir_;
  sampleboard::BoardSpec spec_;
};

}  // namespace test_support

#endif  // TESTING_BOARD_FILES_TEST_H_
