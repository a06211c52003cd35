// User atoms placed in the design by hand: a generic atom (cell, register, RAM or DSP flavour with
// integer parameters by number), a memory-block atom with per-port logical geometry, and the LUT-RAM
// view (kind 59) whose inputs are write addresses (37) and data (20).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cdb_sgate_node.h"

// The component cell a user atom was instantiated as in the design: its kind, parameters (text as
// given, strings quoted when written) and the cell port and bit of each of the atom's terminals by
// (terminal type, index), so that the atom can be written back as the same cell.
struct CDB_WYSIWYG_CELL {
  struct PARAMETER {
    std::string name, value;
    bool is_string = false;
  };
  std::string kind;
  std::vector<PARAMETER> parameters;
  std::map<std::pair<int, int>, std::pair<std::string, int>> inputs, outputs;
};

enum CDB_WYSIWYG_FLAVOR : int { CDB_WYS_LCELL_COMB = 0, CDB_WYS_FF = 1, CDB_WYS_RAM = 2, CDB_WYS_MAC = 3 };

class CDB_SGATE_WYSIWYG : public CDB_SGATE_NODE {
 public:
  CDB_SGATE_WYSIWYG(HDB_INSTANCE_NAME* name, CDB_WYSIWYG_FLAVOR flavor, std::string text = "",
                    CDB_SGATE_TYPE type = CDB_SGATE_WYSIWYG_ENUM);
  CDB_WYSIWYG_FLAVOR get_flavor() const { return m_flavor; }
  bool is_lcell_comb() const { return m_flavor == CDB_WYS_LCELL_COMB; }
  bool is_ff() const { return m_flavor == CDB_WYS_FF; }
  bool is_ram() const { return m_flavor == CDB_WYS_RAM; }
  bool is_mac() const { return m_flavor == CDB_WYS_MAC; }
  // Integer parameters by parameter number; -1 when not set.
  int get_param_int(int param) const;
  void set_param_int(int param, int value) { m_params[param] = value; }
  // The cell the atom came from; null for an atom made otherwise.
  const CDB_WYSIWYG_CELL* get_cell() const { return m_cell.get(); }
  void set_cell(std::unique_ptr<CDB_WYSIWYG_CELL> cell) { m_cell = std::move(cell); }

 private:
  CDB_WYSIWYG_FLAVOR m_flavor;
  std::map<int, int> m_params;
  std::unique_ptr<CDB_WYSIWYG_CELL> m_cell;
};

// A user memory-block atom: logical geometry and flags per port (0 A, 1 B).
class CDB_SGATE_WYSIWYG_RAM_BLOCK : public CDB_SGATE_WYSIWYG {
 public:
  explicit CDB_SGATE_WYSIWYG_RAM_BLOCK(HDB_INSTANCE_NAME* name, std::string text = "");
  struct PORT {
    int logical_depth = 0, logical_width = 0, first_address = 0, last_address = -1;
    unsigned flags = 0;  // bit n = RAM flag n (flag 30 on port 0: true dual port)
    std::string init_file;
  };
  PORT& port(int p) { return m_ports[p & 1]; }
  const PORT& port(int p) const { return m_ports[p & 1]; }
  int get_logical_depth(int p) const { return port(p).logical_depth; }
  int get_logical_width(int p) const { return port(p).logical_width; }
  int get_first_address(int p) const { return port(p).first_address; }
  int get_last_address(int p) const { return port(p).last_address; }
  bool has_ram_flag(int p, int flag) const { return (port(p).flags >> flag) & 1u; }
  const std::string& get_init_file(int p) const { return port(p).init_file; }
  const std::string& get_port_a_logical_name() const { return m_port_a_logical_name; }
  void set_port_a_logical_name(const std::string& n) { m_port_a_logical_name = n; }
  // Memory-block type code of the atom.
  int get_block_type() const { return m_block_type; }
  void set_block_type(int t) { m_block_type = t; }
  int get_mixed_port_feed_through_mode() const { return m_feed_through; }
  void set_mixed_port_feed_through_mode(int m) { m_feed_through = m; }

 private:
  PORT m_ports[2];
  std::string m_port_a_logical_name;
  int m_feed_through = 0;
  int m_block_type = 0;
};

class CDB_SGATE_WYSIWYG_LUTRAM : public CDB_SGATE_WYSIWYG {
 public:
  explicit CDB_SGATE_WYSIWYG_LUTRAM(HDB_INSTANCE_NAME* name, std::string text = "");
};
