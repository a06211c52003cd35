// A file path split into its directory and file name; fullpath joins them with "/".
#pragma once

#include <string>
#include <utility>

// Keeps directory and file name as two separate strings and joins them only on request. An empty
// part is left out along with its separator, and a directory already ending in a slash gets no
// second one: "out/" and "a.mif" give "out/a.mif".
class FIO_PATH {
 public:
  FIO_PATH() = default;
  FIO_PATH(std::string directory, std::string filename)
      : m_directory(std::move(directory)), m_filename(std::move(filename)) {}
  const std::string& directory() const { return m_directory; }
  const std::string& filename() const { return m_filename; }
  void set_directory(const std::string& d) { m_directory = d; }
  void set_filename(const std::string& f) { m_filename = f; }
  std::string fullpath() const {
    if (m_directory.empty()) return m_filename;
    if (m_filename.empty()) return m_directory;
    return m_directory.back() == '/' ? m_directory + m_filename : m_directory + "/" + m_filename;
  }

 private:
  std::string m_directory;
  std::string m_filename;
};
