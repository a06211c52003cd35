// A minimal MIF file of a RAM gate's initial content: DEPTH, WIDTH, binary data and unsigned
// addresses, one word a line, as the Yosys reader writes it and the Verilog writer reads it back.
#pragma once

#include <string>
#include <vector>

// words[a] holds the bits of word a, bit 0 first ('0' or '1').
bool ram_init_mif_write(const std::string& path, int depth, int width, const std::vector<std::string>& words,
                        std::string* error);
// Reads a file written by ram_init_mif_write (or any MIF with binary data, unsigned addresses and
// single-address lines); false with "<file>:<line>: ..." on anything else or on a geometry mismatch
// when depth and width are given (> 0).
bool ram_init_mif_read(const std::string& path, int depth, int width, std::vector<std::string>* words,
                       std::string* error);
