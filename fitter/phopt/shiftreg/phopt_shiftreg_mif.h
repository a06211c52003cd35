// Contents and memory-initialisation file of a shift-register memory, and the folder the files go
// to. The memory counts its own addresses: at address a the write-address columns hold D + a and
// the read-address columns a + 1 (both taken modulo the word count by reading n bits), the data
// columns 0.
#pragma once

#include <string>
#include <vector>

#include "fio_path.h"
#include "ktl_bool_vector_sys.h"

class KDB_STATE;
class KHD_PARTITION;

// Fills bit a of every column for a from 0 to 2^address_bits - 1 (nothing when that is below 1 or
// width is below 1). Every column must hold at least 2^address_bits bits.
void create_content(int width, int depth, int address_bits, std::vector<KTL_BOOL_VECTOR>& columns);
// Writes the file (truncating one that exists): WIDTH, DEPTH, radix lines and one line per address
// from the highest down, columns from T - 1 to 0. False, with *error, when the file cannot be
// opened, written or closed, or when something other than a regular file is in its place; a file
// left half-written is removed.
bool create_mif_file(const FIO_PATH& path, int width, int depth, int address_bits,
                     std::vector<KTL_BOOL_VECTOR>& columns, std::string* error = nullptr);

// Full path of the "mifs" directory model of a database state, made when missing; empty when the
// state has no valid path there or something other than a directory is in the way.
std::string get_mif_directory_for_state(KDB_STATE& state, int trait);
// The partition's "mifs" directory (empty when there is none to be had).
std::string phopt_shiftreg_mif_directory(const KHD_PARTITION* partition);
