// Host file system services. Paths are used as given (relative ones against the current directory),
// except project-relative names, which resolve against the project directory.
#pragma once

#include <cstdio>
#include <string>

class FIO_FILE_SYSTEM {
 public:
  static FILE* fopen(const char* name, const char* mode);
  // Creates the file only if no file of that name exists (atomically) and opens it for writing;
  // null when it exists or cannot be created, with errno telling which (EEXIST: something of that
  // name exists, also a dangling link).
  static FILE* fopen_exclusive(const char* name);
  // Writes the whole text to the named file through a temporary file beside it, renamed over the
  // name only once everything was written and closed: a failed write (full device, I/O error)
  // leaves any earlier file of that name untouched and no partial file behind (nor does an
  // interrupt); a replaced file keeps its permissions. A link of that name is replaced, never
  // followed. A target that is not a regular file (a device, a pipe, /dev/stdout or a link to one)
  // is written in place, appending, never replaced. False with *error naming the file on failure.
  static bool write_file_replacing(const std::string& name, const std::string& text, std::string* error);
  // Reads the whole named text file. False on failure, with *what saying why ("cannot open the
  // file", "is a directory, not a file", "read error: ...", "out of memory while reading the file",
  // "NUL byte: not a text file": text files hold none, and an endless source such as /dev/zero ends
  // there) and *line the line it concerns (0 for the whole file).
  static bool read_text_file(const std::string& name, std::string* text, std::string* what, int* line);
  static bool exists(const char* name);
  static bool is_directory(const char* name);
  // Creates one directory level; true when it exists as a directory afterwards.
  static bool mkdir(const char* name);
  // The project directory (default "."), against which project files such as MIF files resolve.
  static std::string get_project_directory();
  static void set_project_directory(const std::string& dir);
};

// Removes a file; true on success.
bool osi_native_remove(const char* name);
