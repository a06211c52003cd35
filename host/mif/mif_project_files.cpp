/*
 * Builds the names and paths of MIF files and writes content under them. A design name is cleaned
 * and joined with two numbers into a file name, and a long name can be shortened with a hash. The
 * write function checks the name, then the folder, then the target before anything is written. The
 * relative path it returns can be given to mif_resolve_path to find the file again.
 */
#include "mif_project_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "fio_file_system.h"
#include "mif_file.h"

std::string mif_get_directory_path() {
  std::string dir = FIO_FILE_SYSTEM::get_project_directory();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "mifs";
}

std::string mif_clean_name(const std::string& design_name) {
  std::string out;
  for (char c : design_name) {
    if (out.size() >= 64) break;
    // Plain ASCII ranges, independent of the locale. Each byte is judged alone, so a two-byte
    // UTF-8 letter becomes "__".
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    out += keep ? c : '_';
  }
  return out.empty() ? "mif" : out;
}

// The id comes before the count in the name: "a|b" with count 3 and id 7 gives "a_b_7_3.mif".
std::string mif_make_file_name(const std::string& design_name, int count, int netlist_id) {
  return mif_clean_name(design_name) + "_" + std::to_string(netlist_id) + "_" + std::to_string(count) + ".mif";
}

std::string mif_short_file_name(const std::string& file_name) {
  if (file_name.size() <= 128) return file_name;
  uint64_t hash = 14695981039346656037ull;  // 64-bit FNV-1a
  for (unsigned char c : file_name) hash = (hash ^ c) * 1099511628211ull;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  const bool mif = file_name.size() > 4 && file_name.compare(file_name.size() - 4, 4, ".mif") == 0;
  // At most 100 + 1 + 16 + 4 = 121 characters, so shortening the result again returns it
  // unchanged.
  return file_name.substr(0, 100) + "_" + hex + (mif ? ".mif" : "");
}

bool mif_is_plain_file_name(const std::string& file_name) {
  if (file_name.empty() || file_name == "." || file_name == "..") return false;
  for (char c : file_name)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return true;
}

bool mif_write_project_file(const std::string& file_name, const MIF_CONTENT& content,
                            std::string* relative_path, std::string* error) {
  if (!mif_is_plain_file_name(file_name)) {
    if (error) *error = "MIF file name \"" + file_name + "\" is not a plain file name";
    return false;
  }
  std::string dir = mif_get_directory_path();
  // The folder must be a real directory of the project, not a link to somewhere else.
  struct stat st;
  // An existing entry must be a directory; only when lstat fails is the folder created.
  if (::lstat(dir.c_str(), &st) == 0 ? !S_ISDIR(st.st_mode) : !FIO_FILE_SYSTEM::mkdir(dir.c_str())) {
    if (error) *error = dir + ": cannot use as MIF folder";
    return false;
  }
  std::string path = dir + "/" + file_name;
  // A missing target is fine, and an existing regular file may be replaced.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (error) *error = path + ": exists and is not a regular file";
    return false;
  }
  if (!MIF_FILE::write(path, content, error)) return false;
  if (relative_path) *relative_path = "mifs/" + file_name;
  return true;
}

std::string mif_resolve_path(const std::string& name) {
  if (name.empty() || name[0] == '/') return name;
  std::string dir = FIO_FILE_SYSTEM::get_project_directory();
  if (dir.empty() || dir == ".") return name;
  if (dir.back() != '/') dir += '/';
  return dir + name;
}
