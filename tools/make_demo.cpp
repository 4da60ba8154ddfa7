// make_demo ARCHIVE: writes the demo archive, drawn by this program's own
// code, to the file ARCHIVE.
#include <fstream>
#include <iostream>
#include <vector>

#include "archive/archive_writer.h"
#include "tools/demo_pictures.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_demo ARCHIVE\n";
    return 2;
  }
  const std::vector<egaview::RecordBytes> records = egaview::demo_records();
  const std::vector<std::uint8_t> archive = egaview::archive_bytes(records);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  out.close();
  if (!out) {
    std::cerr << "make_demo: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
