// quorvia-packer FOLDER OUT.cpp: packs the built interface into a C++ source.
// The output is rewritten only when its content changes, so builds stay incremental.
#include <fstream>
#include <iostream>
#include <sstream>

#include "resources/pack.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quorvia-packer FOLDER OUT.cpp\n";
    return 2;
  }
  auto entries = quorvia::pack_folder(argv[1]);
  if (!entries) {
    std::cerr << "quorvia-packer: " << entries.message() << "\n";
    return 1;
  }
  if (entries->empty()) {
    std::cerr << "quorvia-packer: " << argv[1] << " is empty; build the interface first\n";
    return 1;
  }
  const std::string source = quorvia::emit_source(*entries);
  std::ifstream existing(argv[2], std::ios::binary);
  std::stringstream old;
  old << existing.rdbuf();
  if (existing && old.str() == source) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << source;
  return out.good() ? 0 : 1;
}
