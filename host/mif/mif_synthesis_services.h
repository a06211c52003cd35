// MIF services as synthesis calls them: the MIF folder of a hierarchy, the names of MIF files it
// writes, reading a MIF into a RAM's content bits, and the error for a MIF that cannot be read.
#pragma once

#include <string>
#include <vector>

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NODE;
class CMP_FACADE;
class HDB_NAMESPACE;
class KTL_BOOL_VECTOR;

// The project's MIF folder (the same for every hierarchy), created when missing.
std::string sutil_get_mif_directory_path(CDB_SGATE_HIERARCHY* hierarchy);
// A plain file name made from a design name, distinct for distinct counts (mif_make_file_name).
std::string sutil_get_rtl_mif_file_name(const std::string& source_component_name, int count, int netlist_id);

// Reads the MIF `mif_name` (relative to the project directory) that must hold exactly `depth` words
// of `width` bits, and sets `content` to depth x width bits, bit b of word w at b x depth + w, with
// words first_word to last_word from the file and the others 0. False (content unchanged, *error
// set) when the file is missing or malformed, its geometry differs, or the word range is not inside
// the depth.
bool mif_set_ram_content(std::vector<bool>& content, const std::string& mif_name, unsigned first_word,
                         unsigned last_word, unsigned depth, unsigned width, std::string* error = nullptr);

// The same read into a bit vector, as the memory inference asks for a RAM's initial content: on
// success `content` holds depth x width bits in the layout above. The name space and instance name
// are accepted for the host's signature; names resolve against the project directory alone.
bool cdb_set_ram_content(KTL_BOOL_VECTOR* content, const char* mif_name, unsigned first_word, unsigned last_word,
                         unsigned depth, unsigned width, HDB_NAMESPACE* name_space, const char* instance_name);

// Posts the host error for a RAM's initial-content file that could not be read (id
// MIF_MISSING_FILE_MSG_ID): "Cannot read memory initialization file "<file>" for RAM "<gate path>"",
// at the gate's source location when it has one.
inline constexpr unsigned MIF_MISSING_FILE_MSG_ID = 127005;
void opt_issue_missing_mif_error(CDB_SGATE_NODE* gate, const char* mif_name, CMP_FACADE* facade,
                                 CDB_SGATE_HIERARCHY* hierarchy);
