/*
 * Computes the start-up contents of a self-addressing shift-register memory and writes them as a
 * MIF text file. The bit columns filled by create_content are the ones create_mif_file prints, so
 * both must be given the same width and address bits, and the caller sizes the columns beforehand.
 * The folder lookup goes from a partition to its database state and on to a directory model.
 * Failures come back as false with a text, or as an empty string.
 */
#include "phopt_shiftreg_mif.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "fio_file_system.h"
#include "kdb_database.h"
#include "khd_root.h"

void create_content(int width, int depth, int address_bits, std::vector<KTL_BOOL_VECTOR>& columns) {
  if (address_bits < 0 || address_bits > 30 || width < 1) return;
  const uint32_t words = 1u << address_bits;
  const int n = address_bits;
  const int counter_columns = std::min(2 * n, width);
  for (uint32_t a = 0; a < words; ++a) {
    const uint32_t waddr = static_cast<uint32_t>(depth) + a;
    const uint32_t raddr = a + 1;
    for (int c = 0; c < counter_columns; ++c) {
      // Each column stores one bit of a number, and dropping the bits from n upwards is what wraps
      // the address. With n = 5, depth 24 and a = 10, waddr is 34, whose low five bits read 2,
      // while raddr is 11.
      const bool bit = c < n ? ((waddr >> c) & 1u) : ((raddr >> (c - n)) & 1u);
      columns[c].set(a, bit);
    }
    for (int c = counter_columns; c < width; ++c) columns[c].set(a, false);
  }
}

bool create_mif_file(const FIO_PATH& path, int width, int, int address_bits, std::vector<KTL_BOOL_VECTOR>& columns,
                     std::string* error) {
  const std::string full = path.fullpath();
  // Appends the system's reason whenever errno is set, so the checks that fail without a system
  // error clear it first.
  auto fail = [&](const char* what) {
    if (error) *error = full + ": " + what + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  };
  if (address_bits < 0 || address_bits > 30 || width < 1 || columns.size() < static_cast<size_t>(width)) {
    errno = 0;
    return fail("no memory contents to write");
  }
  const uint32_t words = 1u << address_bits;
  for (int c = 0; c < width; ++c)
    if (columns[c].size() < words) {
      errno = 0;
      return fail("no memory contents to write");
    }
  // Only a regular file is replaced: a link or a folder of that name stays untouched.
  struct stat st;
  if (::lstat(full.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    errno = 0;
    return fail("exists and is not a regular file");
  }
  errno = 0;
  FILE* f = FIO_FILE_SYSTEM::fopen(full.c_str(), "wb");
  if (!f) return fail("cannot open for writing");
  bool ok = std::fprintf(f, "WIDTH=%d;\nDEPTH=%u;\n\nADDRESS_RADIX=UNS;\nDATA_RADIX=BIN;\n\nCONTENT BEGIN\n", width,
                         words) > 0;
  std::string row;
  for (uint32_t a = words; ok && a-- > 0;) {
    row.assign("\t");
    row += std::to_string(a);
    row += " :\t";
    for (int c = width - 1; c >= 0; --c) row += columns[c][a] ? '1' : '0';
    row += ";\n";
    ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
  }
  ok = ok && std::fputs("END;\n", f) >= 0;
  // fclose stands first in the expression so that it runs after a failed write too; its own
  // failure counts, since buffered data may be written out only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    // Removing the file can change errno, so the cause of the failure is kept across it.
    const int e = errno;
    osi_native_remove(full.c_str());
    errno = e;
    return fail("cannot write");
  }
  return true;
}

std::string get_mif_directory_for_state(KDB_STATE& state, int trait) {
  KDB_DB_PATH path = state.get_path(trait);
  path.set_checks(KDB_PATH::NS_MODEL, "mifs");
  KDB_DATABASE* db = KDB_DATABASE::get();
  KDB_MODEL* model = db->find_model(path);
  if (!model) model = db->create_directory_model(path);
  // A model of another kind at that path (a file of that name) gives no directory.
  if (!model || model->get_type() != KDB_MODEL_DIRECTORY) return std::string();
  return static_cast<KDB_DIRECTORY_MODEL*>(model)->get_fio_path().fullpath();
}

std::string phopt_shiftreg_mif_directory(const KHD_PARTITION* partition) {
  const KDB_STATE_DESCRIPTOR* unspecified = KDB_STATE_DESCRIPTOR::unspecified();
  KDB_STATE state = khd_get_partition_state(partition, unspecified);
  return get_mif_directory_for_state(state, 1);
}
