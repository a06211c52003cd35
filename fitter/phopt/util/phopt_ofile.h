// An output file whose name never overwrites an existing file: name.ext, then name_0.ext,
// name_1.ext, ... in an optional directory that is created when absent. The name is taken by
// creating the file exclusively, so a file that appears between the choice and the open is never
// overwritten. The file is open for exactly the lifetime of the object; users write into m_file.
// Every failure is an internal error:
//   "Cannot create directory %s."  the directory path names a non-directory, or creating it failed;
//   "num_chars < BUF_SIZE"         a name (also a numbered candidate) is longer than 127 characters;
//   "m_file.is_open()"             the file could not be created or opened, or was closed early;
//   a name or extension holding "/" or "..", or an empty name, would leave the directory: internal
//   error "Output file name \"<name>\" with extension \"<ext>\" is not a plain file name.".
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

class PHOPT_MSG;

class PHOPT_OFILE {
 public:
  // dir may be null (current directory); msg, optional and not owned, receives the directory, open
  // and close notes at level 2.
  PHOPT_OFILE(const char* dir, const char* name, const char* ext, PHOPT_MSG* msg);
  // Closes the file and notes "Closed file %s." ("Could not write file %s." when writing or closing
  // failed). Internal error when the file is no longer open.
  ~PHOPT_OFILE() noexcept(false);
  PHOPT_OFILE(const PHOPT_OFILE&) = delete;
  PHOPT_OFILE& operator=(const PHOPT_OFILE&) = delete;

  // Chooses the first free name of the sequence and reserves it by creating the file, empty.
  void create_unique_filename(const char* dir, const char* name, const char* ext);
  // For debug dumps written through C streams: the first free name of the same sequence in the
  // current directory, created exclusively and open for writing (never an existing file or link).
  // *chosen gets the name; null when the file cannot be created (a name that is not plain, or a
  // failure other than an existing file), and then *chosen is the name that failed.
  static FILE* open_unique(const char* name, const char* ext, std::string* chosen);
  const std::string& get_filename() const { return m_filename; }

 private:
  std::string m_filename;

 public:
  std::ofstream m_file;

 private:
  PHOPT_MSG* m_msg;
  bool m_reserved = false;  // the file of m_filename was created by this object
};
