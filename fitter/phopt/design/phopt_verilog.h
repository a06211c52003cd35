// Structural Verilog of the bounded sub-netlist around one or more atoms: the boundary becomes the
// module's ports, the atoms the boundary outputs depend on become cell instances with their
// parameters, and every driving output inside becomes a wire. A writer is built once around its
// atoms and may write several files (before and after an edit); it remembers them and can delete them.
//
// The port and wire tables are ordered (terminals by atom id and index, wires by name) so that the
// same netlist always gives the same file.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "phopt_netlist.h"

class CDB_ATOM_NODE;
class CDB_ATOM_ITERM;
class CDB_ATOM_OTERM;
class CUT_UTIL;
class PHOPT_MSG;
struct CDB_WYSIWYG_PORT_MAP;

class PHOPT_VERILOG {
 public:
  struct WIRE {
    std::string m_name;
    uint16_t m_width = 0;  // bits
    uint16_t m_refs = 0;   // output terminals using the wire
    bool m_port = false;   // a module port
  };

  // A loop index of -1 means none; the list must not be empty (its first atom names the writer).
  PHOPT_VERILOG(CDB_ATOM_NODE* atom, unsigned levels, int loop_index);
  PHOPT_VERILOG(const std::vector<CDB_ATOM_NODE*>& atoms, unsigned levels, int loop_index);
  // Forgets the files without removing them.
  ~PHOPT_VERILOG();
  PHOPT_VERILOG(const PHOPT_VERILOG&) = delete;
  PHOPT_VERILOG& operator=(const PHOPT_VERILOG&) = delete;

  // Writes vdump/<name>_<suffix>.v (numbered when taken) with the module name; msg may be null.
  void write_verilog(const char* suffix, const char* module_name, PHOPT_MSG* msg);
  // Removes every file written so far and forgets them.
  void delete_files();

  const std::string& get_name() const { return m_name; }
  const std::vector<std::string>& get_files() const { return m_files; }
  const PHOPT_NETLIST& get_netlist() const { return m_netlist; }
  // Names of the wires that exist (output-port wires between writes).
  std::vector<std::string> get_wire_names() const;
  size_t get_internal_wire_count() const { return m_internal_wires.size(); }

  // The module identifier of an atom's instance name: as it is when it is a plain identifier of
  // letters, "_" and "$" starting with a letter, else escaped ("\name "); empty stays empty.
  static std::string verilog_name(const CDB_ATOM_NODE* atom);
  // "U<id>", the instance name of every atom.
  static std::string node_name(const CDB_ATOM_NODE* atom);
  // The writer's built-in default connection of an unconnected input of the port type.
  static std::string get_hardcoded_default_value(const CDB_ATOM_NODE* atom, int port_type);

  static const char* const s_gnd_wire;
  static const char* const s_vcc_wire;
  static const char* const s_unconnected_wire;
  static const char* const s_devclrn_wire;
  static const char* const s_devpor_wire;
  static const char* const s_devoe_wire;
  static const char* const s_tab;

 private:
  using ITERM_CMP = PHOPT_NETLIST::TermCmp<CDB_ATOM_ITERM>;
  using OTERM_CMP = PHOPT_NETLIST::TermCmp<CDB_ATOM_OTERM>;
  using OTERM_WIRES = std::map<CDB_ATOM_OTERM*, const WIRE*, OTERM_CMP>;

  void initialize(const std::vector<CDB_ATOM_NODE*>& atoms, unsigned levels, int loop_index);
  void create_input_ports();
  void create_output_ports();
  const WIRE* create_wire_for_oterm(CDB_ATOM_OTERM* oterm, bool is_port);
  void delete_wire(const WIRE* wire);
  void create_internal_wires(const PHOPT_NETLIST::NODE_SET& enclosed);
  void delete_internal_wires();
  const WIRE& get_oterm_wire(CDB_ATOM_OTERM* oterm) const;
  std::string get_iterm_wire(CDB_ATOM_NODE* atom, int port_type, const CDB_WYSIWYG_PORT_MAP& entry,
                             unsigned bit) const;
  // Device-wide inputs: true with the connection name and text for 52, 53 and 54; true with skip
  // set for 3 and 51, which are left out; false for any other type.
  static bool get_devport_info(int port_type, const char** name, const char** text, bool* skip);
  static bool is_port_ignored(int port_type, const CDB_WYSIWYG_PORT_MAP& entry, const CDB_ATOM_NODE* atom);
  void write_node_instance(CDB_ATOM_NODE* atom, std::ofstream& file) const;
  void write_node_params(CDB_ATOM_NODE* atom, std::ofstream& file) const;

  std::string m_name;
  PHOPT_NETLIST m_netlist;
  int m_family = 0;
  bool m_use_dffeas = false;
  std::unique_ptr<CUT_UTIL> m_cut_util;
  std::map<CDB_ATOM_ITERM*, WIRE, ITERM_CMP> m_input_ports;
  OTERM_WIRES m_port_wires;
  OTERM_WIRES m_internal_wires;
  std::map<std::string, std::unique_ptr<WIRE>> m_wires;  // every wire that exists, by name
  std::vector<std::string> m_files;
};

// The output map entry of the terminal's atom that the terminal is used as; internal error
// "index < max_ports" when there is none.
const CDB_WYSIWYG_PORT_MAP& get_oterm_port_map(CDB_ATOM_OTERM* oterm);

// ---- verify flow ("phopt_verify_write_verilog", "phopt_verify_levels") ----
// Null when verification output is off; otherwise a writer with the next loop index that has
// written its "orig" file.
PHOPT_VERILOG* phopt_get_verilog_writer(const std::vector<CDB_ATOM_NODE*>& atoms);
PHOPT_VERILOG* phopt_get_verilog_writer(CDB_ATOM_NODE* atom);
// Writes the after-edit file ("phopt"); deletes the writer when destroy is set. Null: nothing.
void phopt_write_post_verilog(PHOPT_VERILOG* writer, bool destroy);
// Deletes the writer, removing its files unless keep_files. Null: nothing.
void phopt_delete_verilog_writer(PHOPT_VERILOG* writer, bool keep_files);
// Debugging entry: writes one file for the atom with the suffix, module "dbg"; the file stays.
void phopt_dump_verilog(CDB_ATOM_NODE* atom, unsigned levels, const char* suffix);
// The verify channel "Verify", made on first use.
PHOPT_MSG* phopt_verify_msg();
