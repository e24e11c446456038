/*
 * Takes a host directory into a map from upper-cased relative path to contents, finds files in it
 * and reports how two such maps differ. Read and Find fold names the same way, so lookups ignore
 * case; Differences compares keys as they stand and needs both trees folded already.
 */
#include "emulators/file_tree.h"

#include "testing/fixtures/test_files.h"

namespace file_tree {
namespace {

// A printable form of a file's bytes, cut after 200.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (size_t i = 0; i < bytes.size() && i < 200; ++i) {
    // Unsigned, so that a byte from 80h up gives a table index of 8 to 15, not a negative one.
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c < 32 || c > 126) {
      static const char kHex[] = "0123456789ABCDEF";
      shown += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (bytes.size() > 200) shown += "...";
  return "\"" + shown + "\" (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace

Tree Read(const std::string& root) {
  Tree tree;
  for (const auto& [name, bytes] : test_support::ReadTree(root, true)) {
    // Names that differ only in case share one key: the last one read stays.
    tree[test_support::Upper(name)] = bytes;
  }
  return tree;
}

bool Find(const Tree& tree, const std::string& path, std::string* bytes) {
  auto it = tree.find(test_support::Upper(path));
  if (it == tree.end()) return false;
  *bytes = it->second;
  return true;
}

std::string Differences(const Tree& expected, const Tree& actual) {
  std::string text;
  for (const auto& [name, bytes] : expected) {
    auto it = actual.find(name);
    if (it == actual.end()) {
      text += name + ": missing\n";
    } else if (it->second != bytes) {
      text += name + ": " + Shown(it->second) + " instead of " +
              Shown(bytes) + "\n";
    }
  }
  for (const auto& [name, bytes] : actual) {
    if (expected.count(name) == 0) {
      text += name + ": unexpected, " + Shown(bytes) + "\n";
    }
  }
  return text;
}

}  // namespace file_tree
