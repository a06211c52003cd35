// An atom of the placed atom netlist. The netlist owns its atoms; an atom owns its terminals, kept
// in slots (null where a terminal was deleted) in creation order. Ids come from one process-wide
// counter starting at 1 and are never reused.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cdb_atom_iterm.h"
#include "cdb_atom_oterm.h"
#include "cdb_atom_types.h"
#include "cdb_lutmask.h"
#include "hdb_instance_name.h"

class CDB_ATOM_NETLIST;
class CDB_ATOM_VALID_ITERM_ITER;
class CDB_ATOM_VALID_OTERM_ITER;

// Ranges over the non-null terminal slots of an atom, in slot order.
class CDB_ATOM_VALID_ITERM_ITER {
 public:
  CDB_ATOM_VALID_ITERM_ITER(const CDB_ATOM_NODE* node, size_t index);
  CDB_ATOM_ITERM* operator*() const;
  CDB_ATOM_VALID_ITERM_ITER& operator++();
  bool operator==(const CDB_ATOM_VALID_ITERM_ITER& o) const { return m_index == o.m_index && m_node == o.m_node; }
  bool operator!=(const CDB_ATOM_VALID_ITERM_ITER& o) const { return !(*this == o); }

 private:
  void settle();
  const CDB_ATOM_NODE* m_node;
  size_t m_index;
};

class CDB_ATOM_VALID_OTERM_ITER {
 public:
  CDB_ATOM_VALID_OTERM_ITER(const CDB_ATOM_NODE* node, size_t index);
  CDB_ATOM_OTERM* operator*() const;
  CDB_ATOM_VALID_OTERM_ITER& operator++();
  bool operator==(const CDB_ATOM_VALID_OTERM_ITER& o) const { return m_index == o.m_index && m_node == o.m_node; }
  bool operator!=(const CDB_ATOM_VALID_OTERM_ITER& o) const { return !(*this == o); }

 private:
  void settle();
  const CDB_ATOM_NODE* m_node;
  size_t m_index;
};

template <typename IT>
struct CDB_TERM_RANGE {
  IT b, e;
  IT begin() const { return b; }
  IT end() const { return e; }
};

class CDB_ATOM_NODE {
 public:
  CDB_ATOM_NODE(const CDB_ATOM_NODE&) = delete;
  CDB_ATOM_NODE& operator=(const CDB_ATOM_NODE&) = delete;
  virtual ~CDB_ATOM_NODE();

  unsigned get_id() const { return m_id; }
  CDB_ATOM_BASIC_TYPE get_basic_type() const { return static_cast<CDB_ATOM_BASIC_TYPE>(m_basic_type); }
  // The host type code; the same number as the basic type in this host.
  int get_type() const { return m_basic_type; }
  CDB_ATOM_NETLIST* get_atom_netlist() const { return m_netlist; }

  const HDB_INSTANCE_NAME& get_instance_name() const { return m_name; }
  const std::string& get_name() const { return m_name.get_hpath_to_root(); }
  void set_name(const std::string& hpath) { m_name.set(hpath); }

  // Kind tests: the base answers false, each atom class of that kind true.
  virtual bool is_clkbuf() const { return false; }
  virtual bool is_ddio_oe() const { return false; }
  virtual bool is_ddio_out() const { return false; }
  virtual bool is_delay_chain() const { return false; }
  virtual bool is_ff() const { return false; }
  virtual bool is_io_ibuf() const { return false; }
  virtual bool is_io_obuf() const { return false; }
  virtual bool is_io_pad() const { return false; }
  virtual bool is_lcell_comb() const { return false; }
  virtual bool is_mac() const { return false; }
  virtual bool is_pin() const { return false; }
  virtual bool is_port() const { return false; }
  virtual bool is_ram() const { return false; }
  virtual bool is_modal() const { return false; }
  virtual bool is_lutram() const { return false; }
  bool is_black_box() const { return m_basic_type == CDB_BASIC_BLACK_BOX; }
  bool is_boundary() const { return m_basic_type == CDB_BASIC_BOUNDARY; }
  // A LUT with a carry input or a sum or carry output is in arithmetic mode.
  bool is_arithmetic() const;
  // Cell type name of the atom's kind ("LCELL_COMB", "FF" ...).
  const char* get_wysiwyg_type() const { return cdb_basic_type_name(get_basic_type()); }

  // Terminal slots (null holes where a terminal was deleted). A view: adding a terminal invalidates it.
  std::span<CDB_ATOM_ITERM* const> get_iterm_slots() const { return {iterm_slots(), m_num_iterms}; }
  std::span<CDB_ATOM_OTERM* const> get_oterm_slots() const { return {oterm_slots(), m_num_oterms}; }
  CDB_TERM_RANGE<CDB_ATOM_VALID_ITERM_ITER> iterms() const;
  CDB_TERM_RANGE<CDB_ATOM_VALID_OTERM_ITER> oterms() const;
  size_t get_input_count() const;   // valid input terminals
  size_t get_output_count() const;  // valid output terminals
  CDB_ATOM_ITERM* get_input_term_by_type(int port, unsigned short index = 0) const;
  CDB_ATOM_OTERM* get_output_term_by_type(int port, unsigned short index = 0) const;
  // The atom's main output: COMBOUT of a LUT, Q of a flip-flop, the LUT-RAM output, else the
  // first valid output terminal.
  CDB_ATOM_OTERM* get_designated_output() const;
  // Adds a terminal; internal error "!get_input_term_by_type(port, index)" when one exists.
  CDB_ATOM_ITERM* add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index = 0);
  CDB_ATOM_OTERM* add_oterm(DB_OUTPUT_PORT_TYPE port, unsigned short index = 0);
  // The terminal of that port, created when missing.
  CDB_ATOM_ITERM* get_or_add_iterm(DB_INPUT_PORT_TYPE port, unsigned short index = 0);
  // Disconnects and frees the terminal; its slot becomes null.
  void delete_iterm(CDB_ATOM_ITERM* iterm);
  // Disconnects every load and frees the terminal.
  void delete_oterm(CDB_ATOM_OTERM* oterm);
  // Number of connected LUT data inputs (ports DB_DATAA..DB_DATAF).
  int num_connected_data_ports() const;

  // Ordered inputs: the input terminal slots in order (null where a terminal was deleted).
  size_t get_ordered_input_count() const { return m_num_iterms; }
  CDB_ATOM_ITERM* get_ordered_input_term(size_t index) const { return index < m_num_iterms ? iterm_slots()[index] : nullptr; }
  // Slot of a terminal of this atom (get_ordered_input_count() when it is not one).
  size_t get_ordered_input_index(const CDB_ATOM_ITERM* iterm) const;
  // With null, deletes the terminal in slot index (disconnected and freed; the slot stays empty).
  // With a terminal of this atom, moves it to slot index (the terminal there, if any, takes its old
  // slot). Internal error "index < get_ordered_input_count()" for a slot out of range.
  void set_ordered_input_term(CDB_ATOM_ITERM* iterm, size_t index);

  // The atom's own answers about its ports.
  // Whether the output depends on the input: for a LUT's COMBOUT, whether the mask depends on that
  // data input; otherwise true for inputs with a usage.
  bool oterm_depends_on_iterm(const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm) const;
  // Whether an input of the port type may be inverted: LUT data inputs and flip-flop clock, enable
  // and clears.
  bool is_port_invertible(int port) const;
  // Whether the port type is active high (the clear input 6 is active low).
  bool is_port_active_high(int port) const { return port != DB_CLR; }
  // Whether an output port of the type is hidden from netlist writers (none are here).
  bool is_output_port_hidden(int) const { return false; }

  // Placement: global location id (DEV_ILLEGAL_GLOBAL_ID when none) and its element.
  unsigned get_location_index() const { return m_location_index; }
  void set_location_index(unsigned gid) { m_location_index = gid; }
  int get_location_element() const { return m_location_element; }
  void set_location_element(int e) { m_location_element = e; }
  // Early-placement coordinates; negative means not placed early.
  float m_eplace_x = -1.0f;
  float m_eplace_y = -1.0f;
  float get_eplace_x() const { return m_eplace_x; }
  float get_eplace_y() const { return m_eplace_y; }
  void set_eplace_location(float x, float y) { m_eplace_x = x; m_eplace_y = y; }
  // False when either coordinate is negative or NaN; otherwise true, writing each coordinate rounded
  // to the nearest integer (halves away from zero) to each out-parameter that is not null.
  bool get_eplace_location(int* x, int* y) const;

  DEV_PHYS_IMPL_ENUM get_phys_impl() const { return static_cast<DEV_PHYS_IMPL_ENUM>(m_phys_impl); }
  void set_phys_impl(DEV_PHYS_IMPL_ENUM p) { m_phys_impl = static_cast<unsigned short>(p); }

  // Flag bits; kept with the parameters, as only duplicates of flagged atoms set them in a flow.
  bool test_bit(int bit) const { return bit >= 0 && bit < 64 && m_params && ((m_params->flag_bits >> bit) & 1u); }
  void set_bit(int bit, bool on);

  // LUT mask (LUTs and LUT-RAM; other atoms keep the default 0).
  const CDB_LUTMASK& get_lutmask() const { return m_lutmask; }
  unsigned long long get_lutmask_value() const { return m_lutmask.get_value(); }
  void set_lutmask(const CDB_LUTMASK& mask) { m_lutmask = mask; }

  // Parameters by number, in spaces that do not collide: integer parameters, boolean data,
  // enumerated data and name ids (stored as integer parameters under CDB_PARAM_BOOL_BASE,
  // CDB_PARAM_ENUM_BASE / CDB_PARAM_NAME_ID_BASE plus the number), text parameters, and bit
  // vectors: plain ones by number, initial contents under CDB_PARAM_CONTENT_BASE plus the number.
  static constexpr int CDB_PARAM_BOOL_BASE = 0x10000;
  static constexpr int CDB_PARAM_ENUM_BASE = 0x20000;
  static constexpr int CDB_PARAM_NAME_ID_BASE = 0x30000;
  static constexpr int CDB_PARAM_CONTENT_BASE = 0x10000;
  bool get_bool_data(int id, bool* out) const;
  void set_bool_data(int id, bool value) { set_int_param(CDB_PARAM_BOOL_BASE + id, value ? 1 : 0); }
  bool get_enum_data(int id, int* out) const;
  void set_enum_data(int id, int value) { set_int_param(CDB_PARAM_ENUM_BASE + id, value); }
  bool get_int_param(int id, long long* out) const;
  void set_int_param(int id, long long value);
  bool get_bool_param(int id, bool dflt) const;
  void set_bool_param(int id, bool value) { set_int_param(id, value ? 1 : 0); }
  bool get_string_param(int id, std::string* out) const;
  void set_string_param(int id, const std::string& value);
  void clear_param(int id);
  // Bit-vector parameters (e.g. a memory's initial content).
  bool get_bits_param(int id, std::vector<bool>* out) const;
  void set_bits_param(int id, std::vector<bool> value);
  // All parameters of a space, by number.
  const std::vector<std::pair<int, long long>>& get_int_params() const;
  const std::vector<std::pair<int, std::string>>& get_string_params() const;
  const std::vector<std::pair<int, std::vector<bool>>>& get_bits_params() const;

  // Power-up value of a flip-flop: 0 low, 1 high, 2 don't care, 3 unknown (the default).
  int get_power_up() const { return m_power_up; }
  void set_power_up(int v) { m_power_up = static_cast<signed char>(v); }

  // The child netlist of a black box (null when it has none; owned by the box).
  CDB_ATOM_NETLIST* get_child_netlist() const { return m_params ? m_params->child.get() : nullptr; }

  // Edits refuse atoms marked not modifiable (check_is_modifiable_or_die of their terminals).
  bool is_modifiable() const { return m_modifiable; }
  void set_modifiable(bool on) { m_modifiable = on; }
  // True once the netlist deleted the atom while a walk was open; its memory goes when the walk ends.
  bool is_deleted() const { return m_deleted; }
  // Flagged for the netlist's delete_flagged_nodes.
  bool is_flagged_for_deletion() const { return m_flagged; }

 protected:
  CDB_ATOM_NODE(CDB_ATOM_NETLIST* netlist, CDB_ATOM_BASIC_TYPE type, std::string name);
  // Atoms of the record's size come from a pool of blocks (cdb_atom_block_pool.h); the atom kinds
  // add no members.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

 private:
  friend class CDB_ATOM_NETLIST;
  friend class CDB_ATOM_VALID_ITERM_ITER;
  friend class CDB_ATOM_VALID_OTERM_ITER;

  // The terminal slots share one buffer: the output slots, then the input slots (inputs are mostly
  // added last, so adding one moves nothing). Buffers of up to s_pooled_slots slots are exact-size
  // pool blocks; longer ones double.
  static constexpr size_t s_pooled_slots = 16;
  static size_t slot_capacity(size_t n);
  static std::byte* allocate_slots(size_t capacity);
  static void release_slots(std::byte* slots, size_t capacity);
  CDB_ATOM_OTERM** oterm_slots() const { return reinterpret_cast<CDB_ATOM_OTERM**>(m_slots); }
  CDB_ATOM_ITERM** iterm_slots() const { return reinterpret_cast<CDB_ATOM_ITERM**>(m_slots + m_num_oterms * sizeof(void*)); }
  // Room for one more slot: the buffer regrown when full, the input slots moved up by one for a new
  // output slot.
  void make_slot_room(bool for_output);

  // Laid out for size (112 bytes): the small fields sit in the LUT mask's tail padding.
  CDB_ATOM_NETLIST* m_netlist;
  HDB_INSTANCE_NAME m_name;
  std::byte* m_slots = nullptr;
  unsigned m_num_oterms = 0;
  unsigned m_num_iterms = 0;
  // Parameters, flag bits and a black box's child netlist, made on the first one set (most atoms of
  // a large netlist have none of them).
  struct PARAMS {
    unsigned long long flag_bits = 0;
    std::vector<std::pair<int, long long>> ints;
    std::vector<std::pair<int, std::string>> strings;
    std::vector<std::pair<int, std::vector<bool>>> bits;
    std::unique_ptr<CDB_ATOM_NETLIST> child;
  };
  PARAMS& params();
  std::unique_ptr<PARAMS> m_params;
  [[no_unique_address]] CDB_LUTMASK m_lutmask{0, 6};
  // Basic types and physical implementations are host codes below 65536.
  unsigned short m_basic_type;
  unsigned short m_phys_impl = DEV_PHYS_IMPL_NONE;
  signed char m_power_up = 3;
  bool m_modifiable : 1 = true;
  bool m_deleted : 1 = false;
  bool m_flagged : 1 = false;
  unsigned m_id;
  unsigned m_location_index = DEV_ILLEGAL_GLOBAL_ID;
  int m_location_element = -1;
  unsigned m_list_pos = 0;  // position in the netlist's atom list
};

bool cdb_is_hierarchical(const CDB_ATOM_NODE* node);
