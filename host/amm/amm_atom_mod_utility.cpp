/*
 * Applies edits to atoms and their connections, and relays atom creation and deletion from the
 * bound netlist to attached observers. An edit goes to the netlist that owns the atom or terminal
 * concerned; the bound netlist serves create_atom when there is no model. AMM_CONNECTION_DESC
 * carries a connection between calls: describe_connection or disconnect fills it, and connect
 * applies it.
 */
#include "amm_atom_mod_utility.h"

#include "msg_internal_error.h"

// The do-while makes the check one statement, so it can stand in an unbraced if. The condition's
// own text is what gets reported.
#define AMM_CHECK(cond)                                                                       \
  do {                                                                                        \
    if (!(cond)) MSG_INTERNAL_ERROR::report(#cond, "AMM", "amm_atom_mod_utility.cpp", __LINE__); \
  } while (0)

// Null resets the driver fields to their defaults. The constants are cleared in both cases, so a
// caller describing a tied load must set vcc or gnd afterwards.
void AMM_CONNECTION_DESC::set_driver(CDB_ATOM_OTERM* driver) {
  m_host_ptr = driver ? driver->get_my_node() : nullptr;
  oport = driver ? driver->get_port_type() : DB_MAX_OUTPUT_PORT_TYPE;
  m_oport_index = driver ? driver->get_port_index() : 0;
  oterm = driver;
  vcc = gnd = false;
}

void AMM_CONNECTION_DESC::set_load(CDB_ATOM_ITERM* load) {
  iterm = load;
  inode = load ? load->get_my_node() : nullptr;
  iport = load ? load->get_port_type() : DB_MAX_INPUT_PORT_TYPE;
  m_iport_usage = load ? load->get_any_usage_as() : DB_MAX_INPUT_PORT_TYPE;
  iport_index = load ? load->get_port_index() : 0;
}

AMM_ATOM_MOD_UTILITY::AMM_ATOM_MOD_UTILITY(CDB_ATOM_NETLIST* netlist) : KTL::CALLBACK_MGR_BASE(2) {
  set_netlist(netlist);
}

// Unbinding removes the listener, so the netlist keeps no pointer to a destroyed utility.
AMM_ATOM_MOD_UTILITY::~AMM_ATOM_MOD_UTILITY() { set_netlist(nullptr); }

// The old listener goes before the new one is added, so binding the same netlist again does not
// register this object twice.
void AMM_ATOM_MOD_UTILITY::set_netlist(CDB_ATOM_NETLIST* netlist) {
  if (m_netlist) m_netlist->remove_listener(this);
  m_netlist = netlist;
  if (m_netlist) m_netlist->add_listener(this);
}

void AMM_ATOM_MOD_UTILITY::netlist_deleting(CDB_ATOM_NETLIST* netlist) {
  // Forgetting the dying netlist keeps a later set_netlist or the destructor from calling
  // remove_listener on it.
  if (netlist == m_netlist) m_netlist = nullptr;
}

// Open adds one and close takes one away: open, open, close leaves 1.
void AMM_ATOM_MOD_UTILITY::open_close(bool close) { m_open_count += close ? -1 : 1; }
void AMM_ATOM_MOD_UTILITY::finish() {}

void AMM_ATOM_MOD_UTILITY::attach_observer(AMM_CALLBACK_INTERFACE* observer, int kind) { attach(observer, kind); }
void AMM_ATOM_MOD_UTILITY::detach_observer(AMM_CALLBACK_INTERFACE* observer, int kind) { detach(observer, kind); }

void AMM_ATOM_MOD_UTILITY::atom_created(CDB_ATOM_NODE* atom) {
  // The list is fetched once, before the first callback, and is_attached skips observers detached
  // since. The cast relies on attach_observer accepting AMM_CALLBACK_INTERFACE objects.
  for (KTL::OBSERVER_BASE* o : snapshot(ATOM_CALLBACKS))
    if (is_attached(o, ATOM_CALLBACKS)) static_cast<AMM_CALLBACK_INTERFACE*>(o)->create_atom_callback(atom);
}

void AMM_ATOM_MOD_UTILITY::atom_deleting(CDB_ATOM_NODE* atom) {
  // Observers detached by an earlier callback of the same deletion are not called.
  for (KTL::OBSERVER_BASE* o : snapshot(ATOM_CALLBACKS))
    if (is_attached(o, ATOM_CALLBACKS)) static_cast<AMM_CALLBACK_INTERFACE*>(o)->delete_atom_callback(atom);
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::create_atom(CDB_ATOM_BASIC_TYPE type, DB_OUTPUT_PORT_TYPE oport,
                                                 const CDB_ATOM_NODE* model, const std::string& name,
                                                 CDB_ATOM_OTERM** out) {
  CDB_ATOM_NETLIST* netlist = model ? model->get_atom_netlist() : m_netlist;
  AMM_CHECK(netlist != nullptr);
  CDB_ATOM_NODE* atom = netlist->create_atom(type, name);
  // Just the integer, text and bit-vector parameters are copied. The LUT mask, flag bits and input
  // connections of the model are not; duplicate_atom copies those.
  if (model) {
    for (const auto& [id, v] : model->get_int_params()) atom->set_int_param(id, v);
    for (const auto& [id, v] : model->get_string_params()) atom->set_string_param(id, v);
    for (const auto& [id, v] : model->get_bits_params()) atom->set_bits_param(id, v);
  }
  CDB_ATOM_OTERM* o = nullptr;
  if (oport != DB_MAX_OUTPUT_PORT_TYPE) {
    // An output the new atom already has is reused, so no second one of that type is added. With
    // DB_MAX_OUTPUT_PORT_TYPE this step is skipped and *out becomes null.
    o = atom->get_output_term_by_type(oport);
    if (!o) o = atom->add_oterm(oport);
  }
  if (out) *out = o;
  return atom;
}

CDB_ATOM_NODE* AMM_ATOM_MOD_UTILITY::duplicate_atom(const CDB_ATOM_NODE* atom, const std::string& name) {
  AMM_CHECK(atom != nullptr);
  // Tested before anything is created, so a refused atom leaves the netlist unchanged.
  if (cdb_is_hierarchical(atom)) return nullptr;
  CDB_ATOM_NETLIST* netlist = atom->get_atom_netlist();
  CDB_ATOM_NODE* dup = netlist->create_atom(atom->get_basic_type(), name);
  for (const auto& [id, v] : atom->get_int_params()) dup->set_int_param(id, v);
  for (const auto& [id, v] : atom->get_string_params()) dup->set_string_param(id, v);
  for (const auto& [id, v] : atom->get_bits_params()) dup->set_bits_param(id, v);
  dup->set_lutmask(atom->get_lutmask());
  for (int bit = 0; bit < 64; ++bit) dup->set_bit(bit, atom->test_bit(bit));
  dup->set_power_up(atom->get_power_up());
  dup->set_phys_impl(atom->get_phys_impl());
  dup->set_eplace_location(atom->get_eplace_x(), atom->get_eplace_y());
  for (CDB_ATOM_ITERM* t : atom->iterms()) {
    CDB_ATOM_ITERM* c = dup->add_iterm(t->get_port_type(), t->get_port_index());
    for (DB_INPUT_PORT_TYPE u : t->get_usages()) c->add_usage(u);
    // The copy shares the original's driver. An input fed by the atom's own output is therefore
    // fed by the original's output in the copy too, not by the copy's. A terminal with neither
    // driver nor constant stays unconnected.
    if (t->get_source())
      netlist->connect(c, t->get_source());
    else if (t->is_vcc_or_gnd())
      netlist->tie(c, t->is_logical_vcc());
    c->set_inverted(t->is_inverted());
    c->set_global_signal_type(t->get_global_signal_type());
  }
  // Adds just the outputs the new atom lacks, matched by port type and index.
  for (CDB_ATOM_OTERM* t : atom->oterms())
    if (!dup->get_output_term_by_type(t->get_port_type(), t->get_port_index()))
      dup->add_oterm(t->get_port_type(), t->get_port_index());
  return dup;
}

void AMM_ATOM_MOD_UTILITY::delete_atom(CDB_ATOM_NODE* atom) {
  AMM_CHECK(atom != nullptr);
  atom->get_atom_netlist()->delete_atom(atom);
}

void AMM_ATOM_MOD_UTILITY::describe_connection(const CDB_ATOM_ITERM* iterm, AMM_CONNECTION_DESC* out) const {
  if (!iterm || !out) return;
  *out = AMM_CONNECTION_DESC{};
  // The order matters: set_driver clears vcc and gnd, so the constants are filled in after it.
  out->set_load(const_cast<CDB_ATOM_ITERM*>(iterm));
  out->set_driver(iterm->get_source());
  out->vcc = iterm->is_logical_vcc();
  out->gnd = iterm->is_logical_gnd();
  // Stays false for a constant, matching connect, which ties to vcc or gnd without setting an
  // inversion.
  out->inverted = iterm->get_source() && iterm->is_inverted();
  out->m_global_type = iterm->get_global_signal_type();
}

CDB_ATOM_ITERM* AMM_ATOM_MOD_UTILITY::connect(const AMM_CONNECTION_DESC& desc) {
  AMM_CHECK(desc.iterm || desc.inode);
  CDB_ATOM_ITERM* t = desc.iterm;
  // The inode fields count only when iterm is null; a given iterm is used as it stands, and no
  // usage is added to it.
  if (!t) {
    AMM_CHECK(desc.iport != DB_MAX_INPUT_PORT_TYPE);
    t = desc.inode->get_or_add_iterm(desc.iport, desc.iport_index);
    if (desc.m_iport_usage != DB_MAX_INPUT_PORT_TYPE) t->add_usage(desc.m_iport_usage);
  }
  CDB_ATOM_NETLIST* netlist = t->get_my_node()->get_atom_netlist();
  // A driver wins over the constants, and vcc wins over gnd: with both set the terminal is tied to
  // one. With none of the three the terminal is disconnected, so a default driver side clears a
  // connection.
  if (desc.oterm) {
    netlist->connect(t, desc.oterm);
    t->set_inverted(desc.inverted);
  } else if (desc.vcc || desc.gnd) {
    netlist->tie(t, desc.vcc);
  } else {
    netlist->disconnect(t);
  }
  return t;
}

void AMM_ATOM_MOD_UTILITY::disconnect(CDB_ATOM_ITERM* iterm, AMM_CONNECTION_DESC* out) {
  AMM_CHECK(iterm != nullptr);
  // Described first, because the driver can no longer be read once the terminal is disconnected.
  // Passing the description to connect brings back driver and inversion; the place in the fanout
  // list must be saved separately with get_load_position.
  if (out) describe_connection(iterm, out);
  iterm->get_my_node()->get_atom_netlist()->disconnect(iterm);
}

bool AMM_ATOM_MOD_UTILITY::move_load(CDB_ATOM_OTERM* new_driver, CDB_ATOM_ITERM* load, bool* deleted_oterm) {
  // Written before the checks, so the caller's flag is set even when the move is refused.
  if (deleted_oterm) *deleted_oterm = false;
  AMM_CHECK(new_driver != nullptr && load != nullptr);
  if (!load->is_connected()) return false;
  load->get_my_node()->get_atom_netlist()->connect(load, new_driver);
  return true;
}

void AMM_ATOM_MOD_UTILITY::move_all_loads(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  AMM_CHECK(from != nullptr && to != nullptr);
  from->get_my_node()->get_atom_netlist()->move_all_loads(from, to);
}

void AMM_ATOM_MOD_UTILITY::change_iterms_source(const std::vector<CDB_ATOM_ITERM*>& iterms, CDB_ATOM_OTERM* driver) {
  AMM_CHECK(driver != nullptr);
  // Unlike move_load, this does not ask whether a terminal is connected, so unconnected ones get
  // the driver as well.
  for (CDB_ATOM_ITERM* t : iterms) t->get_my_node()->get_atom_netlist()->connect(t, driver);
}

void AMM_ATOM_MOD_UTILITY::set_load_position(CDB_ATOM_ITERM* load, size_t position) {
  // A load tied to a constant or left open has no fanout list to be placed in, hence the demand
  // for a local driver.
  AMM_CHECK(load != nullptr && load->get_source(CDB_TRAVERSE::LOCAL) != nullptr);
  load->get_my_node()->get_atom_netlist()->set_load_position(load, position);
}

void AMM_ATOM_MOD_UTILITY::set_lutmask(CDB_ATOM_NODE* atom, const CDB_LUTMASK& mask, bool not_extended) {
  AMM_CHECK(atom->is_lcell_comb() || atom->is_lutram());
  atom->set_lutmask(mask);
  // The flag bit is cleared by default; pass false for not_extended to leave it as it was.
  if (not_extended) atom->set_bit(CDB_ATOM_BITS_EXTENDED_LUT, false);
}

bool AMM_ATOM_MOD_UTILITY::is_ground_cell(const CDB_ATOM_NODE* atom) {
  // Null gives false, and so does a LUT RAM whose mask is 0, unless is_lcell_comb also holds for
  // it.
  return atom && atom->is_lcell_comb() && atom->get_lutmask_value() == 0;
}

std::vector<bool> AMM_ATOM_MOD_UTILITY::to_bits(const KTL_BOOL_VECTOR& bits) {
  std::vector<bool> out(bits.size());
  for (uint32_t i = 0; i < bits.size(); ++i) out[i] = bits[i];
  return out;
}
