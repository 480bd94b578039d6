// Text helpers shared by the tests and the fuzz targets: a file's contents and text split into lines.
// Standard library only, so that the fuzz targets can include it too.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The whole file, byte for byte; empty when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The lines of text without their '\n'; a last line without one counts, an empty text has none.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
