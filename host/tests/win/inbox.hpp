#pragma once

// The inbox of a stand-in: a file the test appends command lines to while the program runs.

#include <fstream>
#include <string>

namespace standin {

// Calls `take` with each whole line added to the file at `path` since `read` bytes, and moves
// `read` past them; a line still being written is left for the next call.
template <class Take>
void read_new_lines(const std::string& path, std::size_t& read, Take take) {
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(read));
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;
    read += line.size() + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) take(line);
  }
}

}  // namespace standin
