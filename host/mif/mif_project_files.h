// Where MIF files of a compilation live and how they are named. MIF files that synthesis writes go
// into the folder "mifs" of the project directory; the names they get are made from design names
// cleaned to letters, digits and "_", so a name can never reach outside that folder. Names stored in
// the design (component parameters) are relative to the project directory.
#pragma once

#include <string>

#include "mif_content.h"

// "<project directory>/mifs".
std::string mif_get_directory_path();
// The design name reduced to [A-Za-z0-9_] (every other character becomes "_"), at most 64
// characters, "mif" when nothing is left.
std::string mif_clean_name(const std::string& design_name);
// "<clean design name>_<netlist id>_<count>.mif": distinct counts give distinct names.
std::string mif_make_file_name(const std::string& design_name, int count, int netlist_id);
// A file name ("<stem>.mif") kept short enough for any file system: a name longer than 128
// characters keeps the first 100 of its stem and ends in "_" and 16 hex digits of a hash of the
// whole name, so that the result is the same on every run and long names that differ stay apart.
std::string mif_short_file_name(const std::string& file_name);
// True for a plain file name (no directory part, not "." or "..", no control characters).
bool mif_is_plain_file_name(const std::string& file_name);
// Writes content to the MIF folder (created when missing) under a plain file name; *relative_path
// gets the name relative to the project directory ("mifs/<name>"). False with *error when the name
// is not plain or the file cannot be written.
bool mif_write_project_file(const std::string& file_name, const MIF_CONTENT& content,
                            std::string* relative_path, std::string* error = nullptr);
// A MIF name as stored in the design, resolved against the project directory (absolute names stay).
std::string mif_resolve_path(const std::string& name);
