// The main of every test program. A program built with the model host
// (its library declares STAMP_FILES_IN_MODEL, testing/CMakeLists.txt)
// keeps the files of TempDir and of the test-file helpers in the model of
// DOS; any other keeps them on disk. The choice is made here, once,
// before any test or fixture runs.
#include <gtest/gtest.h>

#ifdef STAMP_FILES_IN_MODEL
#include "testing/fixtures/test_files.h"
#endif

int main(int argc, char** argv) {
#ifdef STAMP_FILES_IN_MODEL
  test_support::KeepFilesInModel();
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
