// A RAM gate's initial content as a MIF file (the host's MIF format of mif_file.h), with the
// words as bit strings, as the Yosys reader writes it and the Verilog writer reads it back.
#pragma once

#include <string>
#include <vector>

// words[a] holds the bits of word a, bit 0 first ('0' or '1').
bool ram_init_mif_write(const std::string& path, int depth, int width, const std::vector<std::string>& words,
                        std::string* error);
// Reads a MIF file; false with "<file>:<line>: ..." on malformed text, or on a geometry mismatch
// when depth and width are given (> 0).
bool ram_init_mif_read(const std::string& path, int depth, int width, std::vector<std::string>* words,
                       std::string* error);
