// Slice information of a LUT-RAM output: which logical memory the column belongs to and where in
// it. The stand-in keeps it per (atom id, output port, index), so a deleted atom's information can
// never be read back for a new one; the family views set and read it.
#pragma once

#include <string>

class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_ATOM_NETLIST;

class CDB_RAM_SLICE_INFO {
 public:
  CDB_RAM_SLICE_INFO() = default;
  CDB_RAM_SLICE_INFO(std::string logical_name, std::string mif_name, int logical_width, int logical_depth,
                     int first_address, int last_address, int first_bit, int port_a_flags, int port_b_flags,
                     const CDB_ATOM_NETLIST* parent)
      : m_logical_name(std::move(logical_name)), m_mif_name(std::move(mif_name)), m_logical_width(logical_width),
        m_logical_depth(logical_depth), m_first_address(first_address), m_last_address(last_address),
        m_first_bit(first_bit), m_port_a_flags(port_a_flags), m_port_b_flags(port_b_flags), m_parent(parent) {}

  const std::string& get_logical_name() const { return m_logical_name; }
  const std::string& get_mif_name() const { return m_mif_name; }
  int get_logical_width() const { return m_logical_width; }
  int get_logical_depth() const { return m_logical_depth; }
  int get_first_address() const { return m_first_address; }
  int get_last_address() const { return m_last_address; }
  int get_first_bit() const { return m_first_bit; }
  int get_port_a_flags() const { return m_port_a_flags; }
  int get_port_b_flags() const { return m_port_b_flags; }
  const CDB_ATOM_NETLIST* get_parent() const { return m_parent; }

 private:
  std::string m_logical_name;
  std::string m_mif_name;
  int m_logical_width = 0;
  int m_logical_depth = 0;
  int m_first_address = 0;
  int m_last_address = 0;
  int m_first_bit = 0;
  int m_port_a_flags = 0;
  int m_port_b_flags = 0;
  const CDB_ATOM_NETLIST* m_parent = nullptr;
};

// The LUT-RAM view of families 25 and 45.
class CDB_ATOM_OSSEL_LUTRAM {
 public:
  explicit CDB_ATOM_OSSEL_LUTRAM(CDB_ATOM_NODE* atom) : m_atom(atom) {}
  void set_slice_info(const CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info);

 private:
  CDB_ATOM_NODE* m_atom;
};

// The LUT-RAM view of families 15 and 47.
class CDB_ATOM_VARNAK_LUTRAM {
 public:
  explicit CDB_ATOM_VARNAK_LUTRAM(CDB_ATOM_NODE* atom) : m_atom(atom) {}
  void set_slice_info(const CDB_ATOM_OTERM* oterm, const CDB_RAM_SLICE_INFO& info);

 private:
  CDB_ATOM_NODE* m_atom;
};

// The slice information set on an output; false when none was set.
bool cdb_get_ram_slice_info(const CDB_ATOM_OTERM* oterm, CDB_RAM_SLICE_INFO* info);
