// Every file and directory under a host directory, named as DOS names
// them: without regard to case (DOSBox creates new files in upper case,
// the host build keeps the case it is given).
#ifndef EMULATORS_FILE_TREE_H_
#define EMULATORS_FILE_TREE_H_

#include <map>
#include <string>

namespace file_tree {

// Relative path in upper case with '/' between the parts (a directory's
// ends in '/') to the file's bytes (empty for a directory).
using Tree = std::map<std::string, std::string>;

Tree Read(const std::string& root);

// The contents of the file whose relative path is `path` without regard
// to case; false when the tree holds none.
bool Find(const Tree& tree, const std::string& path, std::string* bytes);

// The differences of two trees, one line each; empty when they agree.
std::string Differences(const Tree& expected, const Tree& actual);

}  // namespace file_tree

#endif  // EMULATORS_FILE_TREE_H_
