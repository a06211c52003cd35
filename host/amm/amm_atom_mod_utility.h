// The host's atom-modification utility on one atom netlist: creates, duplicates and deletes atoms,
// describes, connects and disconnects connections, moves loads, sets LUT masks and parameters, and
// tells attached observers (callback list 1) of every atom created and deleted. Deletion notices are
// synchronous: every observer hears of the atom before its terminals are disconnected and before its
// memory goes.
#pragma once

#include <string>
#include <vector>

#include "amm_callback_interface.h"
#include "amm_connection_desc.h"
#include "cdb_atom_netlist.h"
#include "cdb_lutmask.h"
#include "ktl_bool_vector_sys.h"
#include "ktl_callback_sys.h"

class AMM_ATOM_MOD_UTILITY : public KTL::CALLBACK_MGR_BASE, private CDB_ATOM_NETLIST_LISTENER {
 public:
  static constexpr int ATOM_CALLBACKS = 1;  // callback list of atom create/delete observers

  explicit AMM_ATOM_MOD_UTILITY(CDB_ATOM_NETLIST* netlist = nullptr);
  ~AMM_ATOM_MOD_UTILITY() override;

  // The netlist edited (null when none); rebinding moves the listener.
  CDB_ATOM_NETLIST* get_netlist() const { return m_netlist; }
  void set_netlist(CDB_ATOM_NETLIST* netlist);

  // Open/close hook of a client session (false on open, true on close) and its finishing operation;
  // both only counted here.
  void open_close(bool close);
  void finish();
  int get_open_count() const { return m_open_count; }

  // ---- observers ----
  void attach_observer(AMM_CALLBACK_INTERFACE* observer, int kind = ATOM_CALLBACKS);
  void detach_observer(AMM_CALLBACK_INTERFACE* observer, int kind = ATOM_CALLBACKS);

  // ---- atoms ----
  // Creates an atom of the type in the model's netlist (the utility's netlist without a model),
  // copying the model's parameters; makes sure it has an output of port type oport (unless none)
  // and returns that output in *out.
  CDB_ATOM_NODE* create_atom(CDB_ATOM_BASIC_TYPE type, DB_OUTPUT_PORT_TYPE oport, const CDB_ATOM_NODE* model,
                             const std::string& name, CDB_ATOM_OTERM** out = nullptr);
  // A copy of the atom in the same netlist: kind, parameters, mask, flag bits, power-up value,
  // early-placement location, and every input terminal with the same connection; outputs without
  // loads; no location index. Null for black boxes and boundary atoms.
  CDB_ATOM_NODE* duplicate_atom(const CDB_ATOM_NODE* atom, const std::string& name);
  void delete_atom(CDB_ATOM_NODE* atom);

  // ---- connections ----
  // Fills the description of the terminal's present connection (load side and driver side).
  void describe_connection(const CDB_ATOM_ITERM* iterm, AMM_CONNECTION_DESC* out) const;
  // Connects as described: the existing iterm, or a new (or existing) terminal of iport/iport_index
  // on inode; driver oterm, or the constant given by vcc/gnd; inverted sets the inverted bit.
  // Internal error "iterm || inode" without a load.
  CDB_ATOM_ITERM* connect(const AMM_CONNECTION_DESC& desc);
  // Disconnects the terminal, describing the removed connection into out when given.
  void disconnect(CDB_ATOM_ITERM* iterm, AMM_CONNECTION_DESC* out = nullptr);
  // Moves one load to a new driver; *deleted_oterm tells whether an output terminal was deleted
  // (never in this host). False when the load is not connected.
  bool move_load(CDB_ATOM_OTERM* new_driver, CDB_ATOM_ITERM* load, bool* deleted_oterm = nullptr);
  void move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to);
  void change_iterms_source(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver);
  // Puts a connected load at position in its driver's fanout list (clamped to the last), and tells
  // where a load stands; undo uses them to give a load back its old place.
  void set_load_position(CDB_ATOM_ITERM* load, size_t position);
  static size_t get_load_position(const CDB_ATOM_ITERM* load) { return CDB_ATOM_NETLIST::get_load_position(load); }

  // ---- contents ----
  // Sets a LUT's mask; with not_extended the extended-LUT flag bit is cleared. Internal error
  // "atom->is_lcell_comb() || atom->is_lutram()" for other atoms.
  void set_lutmask(CDB_ATOM_NODE* atom, const CDB_LUTMASK& mask, bool not_extended = true);
  // Enumerated and boolean data (the spaces read by cga_current_interface) and integer and text
  // parameters.
  void set_enum_param(CDB_ATOM_NODE* atom, int id, int value) { atom->set_enum_data(id, value); }
  void set_bool_param(CDB_ATOM_NODE* atom, int id, bool value) { atom->set_bool_data(id, value); }
  void set_int_param(CDB_ATOM_NODE* atom, int id, long long value) { atom->set_int_param(id, value); }
  void set_string_param(CDB_ATOM_NODE* atom, int id, const std::string& v) { atom->set_string_param(id, v); }
  // The id of an interned name (HDB_NAME_MGR), a bit vector, and an initial content.
  void set_name_id_param(CDB_ATOM_NODE* atom, int id, unsigned name_id) {
    atom->set_int_param(CDB_ATOM_NODE::CDB_PARAM_NAME_ID_BASE + id, name_id);
  }
  void set_bits_param(CDB_ATOM_NODE* atom, int id, const KTL_BOOL_VECTOR& bits) { atom->set_bits_param(id, to_bits(bits)); }
  void set_content_param(CDB_ATOM_NODE* atom, int id, const KTL_BOOL_VECTOR& bits) {
    atom->set_bits_param(CDB_ATOM_NODE::CDB_PARAM_CONTENT_BASE + id, to_bits(bits));
  }
  // A ground cell: a LUT whose function is constant 0.
  static bool is_ground_cell(const CDB_ATOM_NODE* atom);

 private:
  static std::vector<bool> to_bits(const KTL_BOOL_VECTOR& bits);
  void atom_created(CDB_ATOM_NODE* atom) override;
  void atom_deleting(CDB_ATOM_NODE* atom) override;
  void netlist_deleting(CDB_ATOM_NETLIST* netlist) override;

  CDB_ATOM_NETLIST* m_netlist = nullptr;
  int m_open_count = 0;
};
