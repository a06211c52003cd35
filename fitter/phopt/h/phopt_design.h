// The optimiser's view of the placed design for one phase call: a process-wide singleton that
// gathers the host handles every pass needs (fitter environment, atom netlist, placement facade,
// LAB manager, die information), owns the timing facade, the routing-register placement manager and
// a few per-atom attributes, and holds the phase flags other parts test. Its member queries answer
// what passes ask before they touch an atom (terminals, modes, dont-touch, names, LAB slots,
// locations, constraints, user assignments) and whether a LAB is still legal.
#pragma once

#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "amm_atom_attr_sparse.h"
#include "cdb_atom_types.h"
#include "fitcc_atom_mod_drc.h"
#include "lchip_tarv_manager.h"
#include "phopt.h"
#include "rdb_dup_texts.h"

class AMM_ATOM_MOD_UTILITY;
class CDB_ATOM_ITERM;
class CDB_ATOM_NETLIST;
class CDB_ATOM_NODE;
class CDB_ATOM_OTERM;
class CDB_CHIP_DB_ENTRY;
class DYGR_DIE_INFO;
class DYGR_PLACE_INFO;
class DYGR_ROUTE_INFO;
class FITCC_DESIGN;
class FITCC_ENV;
class FMAIN_PLACER_FACADE;
class HDB_INSTANCE_NAME;
class LBLK_LAB;
class LBLK_TX_ON_ATOMS;
class PHOPT_LABMGR_INTERFACE;
class PHOPT_TDB_API;
class TDB_NODE;


// Option numbers of the user assignments read here.
constexpr int PHOPT_OPTION_MAX_FANOUT = 504;
constexpr int PHOPT_OPTION_IGNORE_MAX_FANOUT = 528;
constexpr int PHOPT_OPTION_DUPLICATE_REGISTER = 883;

class PHOPT_DESIGN {
 public:
  // ---- lifecycle ----
  // Creates the singleton for the phase unless one exists (then nothing changes). A model made only
  // to report the design's timing leaves out what only the passes read (the timing dont-touch
  // marks).
  static void Init(PHOPT_STRATEGY_TYPE strategy, bool timing_report_only = false);
  static PHOPT_DESIGN* Get() { return s_design; }
  static void Delete();

  // ---- accessors and counters ----
  int get_internal_family_enum() const;
  int get_lut_max_data_ports() const { return m_max_lut_inputs; }
  void get_nx_and_ny(int* nx, int* ny) const;
  bool debug_messages_enabled() const;
  PHOPT_STRATEGY_TYPE get_strategy() const { return m_strategy; }
  PHOPT_TDB_API* get_tdb_api() const { return m_tdb_api; }
  PHOPT_LABMGR_INTERFACE* get_lab_mgr() const { return m_lab_mgr; }
  CDB_ATOM_NETLIST* get_atom_netlist() const { return m_atom_netlist; }
  AMM_ATOM_MOD_UTILITY* get_amu() const { return m_amu; }
  FMAIN_PLACER_FACADE* get_placer_facade() const { return m_placer_facade; }
  FITCC_ENV* get_fitcc_env() const { return m_fitcc_env; }
  const DYGR_PLACE_INFO* get_place_info() const { return m_place_info; }
  const DYGR_ROUTE_INFO* get_route_info() const { return m_route_info; }
  const DYGR_DIE_INFO* get_die_info() const { return m_die_info; }
  LCHIP_TARV_MANAGER& get_tarv_mgr() { return m_tarv_mgr; }
  const std::unordered_set<CDB_ATOM_NODE*>& get_rfpar_tarv_flops() const { return m_rfpar_tarv_flops; }
  bool is_recompile_place_fixup() const { return m_recompile_place_fixup; }
  bool is_post_route_full_reroute() const { return m_post_route_full_reroute; }
  bool is_rfpar_enabled() const { return m_rfpar_enabled; }
  bool has_pr_partition() const { return m_has_pr_partition; }
  bool has_placer_facade() const { return m_has_placer_facade; }
  bool disable_retime_in_pr() const { return m_disable_retime_in_pr; }
  bool ccycle_hybrid_retiming() const { return m_ccycle_hybrid_retiming; }
  bool ccycle_report() const { return m_ccycle_report; }

  int incr_hf_cnt(CDB_ATOM_NODE* atom);
  void update_ccycle_cnt(CDB_ATOM_NODE* atom, int domain, int value, bool incr);
  void incr_ccycle_cnt(CDB_ATOM_NODE* atom, int domain) { update_ccycle_cnt(atom, domain, 0, true); }
  void incr_ccycle_cnt(unsigned, int) {}
  void set_ccycle_cnt(CDB_ATOM_NODE* atom, int domain, int value) { update_ccycle_cnt(atom, domain, value, false); }
  int get_ccycle_cnt(CDB_ATOM_NODE* atom, int domain) const;
  const std::map<int, int>& get_max_ccycle_per_domain_map() const { return m_max_ccycle_per_domain_map; }

  void init_voldar_lutram_locations();
  void free_voldar_lutram_locations();
  bool can_lcell_go_to_location(int x, int y);
  void populate_rfpar_tarv_flop_set();

  // ---- routing-register forwards ----
  bool is_tarv_gid(unsigned gid) const;
  bool is_tarv_lab_gid(unsigned gid) const;
  bool can_populate_clock(unsigned gid, CDB_ATOM_OTERM* clock, bool flag) const;
  std::string get_location_user_string(unsigned gid) const;
  int get_gid_type(unsigned gid) const;
  void route_tarv_clocks();

  // ---- terminals and connectivity ----
  int num_connected_data_ports(const CDB_ATOM_NODE* atom) const;
  bool has_connected_data_port(const CDB_ATOM_NODE* atom) const;
  static DB_INPUT_PORT_TYPE get_iterm_single_usage(const CDB_ATOM_ITERM* iterm);
  CDB_ATOM_ITERM* get_equiv_iterm(CDB_ATOM_NODE* node, CDB_ATOM_ITERM* old) const;
  CDB_ATOM_ITERM* find_equiv_iterm(CDB_ATOM_NODE* node, CDB_ATOM_ITERM* old) const;
  CDB_ATOM_OTERM* get_leftside_driver(CDB_ATOM_OTERM* oterm) const;
  void get_rightside_loads(CDB_ATOM_ITERM* iterm, std::vector<CDB_ATOM_ITERM*>& loads) const;
  static void get_local_loads(CDB_ATOM_OTERM* oterm, std::vector<CDB_ATOM_ITERM*>& loads);
  static CDB_ATOM_OTERM* single_oterm(const CDB_ATOM_NODE* atom);
  static CDB_ATOM_OTERM* single_comb_out(const CDB_ATOM_NODE* atom);
  // False when the input has no usage; otherwise the atom's own answer.
  static bool oterm_depends_on_iterm(const CDB_ATOM_NODE* atom, const CDB_ATOM_OTERM* oterm, const CDB_ATOM_ITERM* iterm);
  static bool is_duplicable_oterm(const CDB_ATOM_OTERM* oterm);
  static bool is_iterm_invertable(const CDB_ATOM_ITERM* iterm);
  static bool is_global_signal(const CDB_ATOM_ITERM* iterm);
  static bool get_clken(const CDB_ATOM_NODE* atom, std::pair<CDB_ATOM_OTERM*, CDB_ATOM_OTERM*>& out);
  static bool is_qfbk_lut(const CDB_ATOM_NODE* lut);

  // ---- modes and LUT functions ----
  static bool is_in_extended_mode(const CDB_ATOM_NODE* atom);
  static bool is_in_arithmetic_mode(const CDB_ATOM_NODE* atom);
  static bool is_lcell_part_of_a_chain(const CDB_ATOM_NODE* atom) { return is_in_arithmetic_mode(atom); }
  static bool is_single_input_comb(const CDB_ATOM_NODE* atom, DB_INPUT_PORT_TYPE* port = nullptr);
  static bool is_inverter(const CDB_ATOM_NODE* atom);
  static bool is_buffer(const CDB_ATOM_NODE* atom);
  static bool is_constant(const CDB_ATOM_NODE* atom, bool* ones = nullptr);
  static bool is_gnd_lcell(const CDB_ATOM_NODE* atom);
  bool lut_is_slm(const CDB_ATOM_NODE* atom) const;
  static bool is_slm_present(CDB_ATOM_NETLIST* netlist);
  static bool is_bypass_reg(const CDB_ATOM_NODE* atom);
  bool is_tarv_reg(CDB_ATOM_NODE* atom) const;
  static int get_pulse_width(const CDB_ATOM_NODE* ff);

  // ---- dont-touch and movability ----
  bool is_atom_dont_touch(CDB_ATOM_NODE* atom, e_AMM_ATOM_MOD_OPS op, bool check_slm, bool check_a2c, bool check_tarv,
                          const unsigned long long* ignore, const char** reason) const;
  bool is_atom_dont_touch(CDB_ATOM_NODE* atom, e_AMM_ATOM_MOD_OPS op, bool check_slm, bool check_a2c,
                          bool check_tarv) const {
    return is_atom_dont_touch(atom, op, check_slm, check_a2c, check_tarv, nullptr, nullptr);
  }
  bool is_oterm_dont_touch(CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op, const unsigned long long* ignore,
                           const char** reason) const;
  bool ok_move(CDB_ATOM_NODE* atom, bool check_a2c, bool check_tarv) const;
  static bool is_pr_created_atom(const CDB_ATOM_NODE* atom);
  bool is_atom_in_pr_partition(const CDB_ATOM_NODE* atom) const;
  bool is_locked_atom(const CDB_ATOM_NODE* atom) const;
  bool has_a2c_port_map(const CDB_ATOM_NODE* atom) const;
  bool has_a2c_metadata(const CDB_ATOM_NODE* atom) const;
  bool has_a2c_metadata(const CDB_ATOM_ITERM* iterm) const;
  void set_a2c_metadata(const CDB_ATOM_ITERM* iterm);
  void delete_a2c_metadata(const CDB_ATOM_ITERM* iterm);
  bool has_tarv_edge(CDB_ATOM_NODE* atom) const;
  static bool has_bypass_edge(const CDB_ATOM_NODE* atom);
  static bool drives_oe_of_io(const CDB_ATOM_OTERM* oterm);
  bool drives_routing_choke_point(const CDB_ATOM_OTERM* oterm) const;

  // ---- names ----
  static std::string get_name(const CDB_ATOM_NODE* atom);
  std::string get_name(const CDB_ATOM_OTERM* oterm) const;
  std::string get_name(const CDB_ATOM_ITERM* iterm) const;

  // ---- LAB slots and partners ----
  int GetAtomClusterID(const CDB_ATOM_NODE* atom, int* ale, int* frag) const;
  int get_real_lab_id(const CDB_ATOM_NODE* atom, int* ale, int* frag) const;
  bool lab_is_modifiable(const CDB_ATOM_NODE* atom) const;
  void get_lab_location(int lab, int* x, int* y) const;
  bool has_lutram(int lab) const;
  void mark_ale_dirty(const std::pair<int, int>& lab_ale);
  CDB_ATOM_NODE* get_partner_lut(const CDB_ATOM_NODE* atom) const;
  CDB_ATOM_NODE* get_partner_ff(const CDB_ATOM_NODE* atom) const;
  CDB_ATOM_NODE* get_other_lut(const CDB_ATOM_NODE* atom) const;
  void get_ff_ale_frags(const CDB_ATOM_OTERM* lut_out, int lut_frag, int* ff1, int* ff2) const;
  void get_ff_lab_slots(const CDB_ATOM_OTERM* lut_out, int lut_slot, int* ff1, int* ff2) const;
  static int numLutFFDedicatedConnections(const LBLK_LAB& lab, const CDB_ATOM_NODE* flop, const CDB_ATOM_NODE* lut);

  // ---- locations ----
  bool get_iterm_location(const CDB_ATOM_ITERM* iterm, int* x, int* y) const;
  bool get_oterm_location(const CDB_ATOM_OTERM* oterm, int* x, int* y) const;
  bool GetPeripheryItermLocation(const CDB_ATOM_ITERM* iterm, float* x, float* y) const;
  bool GetPeripheryOtermLocation(const CDB_ATOM_OTERM* oterm, float* x, float* y) const;
  void MapGidToLocation(unsigned gid, int* x, int* y) const;

  // ---- constraints, partitions, boundary ports ----
  bool get_atom_location_constraint(const CDB_ATOM_NODE* atom, int* xmin, int* ymin, int* xmax, int* ymax) const;
  int get_fencel_id(const CDB_ATOM_NODE* atom) const;
  int get_partition_id(const CDB_ATOM_NODE* atom) const;
  void set_partition_id(const CDB_ATOM_NODE* atom, int partition);
  int get_boundary_port_id(const CDB_ATOM_ITERM* iterm) const;
  int get_boundary_port_id(const CDB_ATOM_OTERM* oterm) const;
  // Has the host's boundary-port manager check its information (argument 0); nothing without one.
  void check_bp_info();
  void set_boundary_port_id(const CDB_ATOM_ITERM* iterm, int id);
  void set_boundary_port_id(const CDB_ATOM_OTERM* oterm, int id);

  // ---- user assignments ----
  int get_max_fanout(const CDB_ATOM_OTERM* oterm, bool use_atom) const;
  int get_num_user_duplicates_to_create(const CDB_ATOM_OTERM* oterm, bool use_max_fanout, std::string* reason) const;
  // Adds the string assignment (section, variable, value) on the instance's short path, marked with
  // host flag bit 5 (made by the optimiser).
  void phopt_attach_hdb_string_assignment_to_iname(const HDB_INSTANCE_NAME* instance, int section, int variable,
                                                   const std::string& value) const;

  // ---- route preservation ----
  void veto_route_preservation(const CDB_ATOM_NODE* atom) const;
  void veto_fanin_route_preservation(const CDB_ATOM_NODE* atom) const;

  // ---- design-wide passes (LAB by LAB; direct host edits unless stated) ----
  // Host choice: without a LAB manager (the post-route phase has none) there are no LABs to walk,
  // so these passes change nothing (the merge count line still prints 0).
  // Every LUT and register of a modifiable LAB gets the global id of its LAB position and slot, with
  // route-preservation vetoes; then the pulse-width and dedicated-disable repairs.
  void assign_gid();
  // Clears the pulse widths of the registers of over-subscribed (or, with local_clock, locally
  // clocked) clock/clock-enable groups of each modifiable LAB.
  void reset_pulse_width(bool local_clock);
  // Marks register inputs the previous compile had A2C directives for.
  void infer_dedicated_disable();
  // Makes the synchronous-data inputs of a register pair agree in A2C metadata.
  void repair_sdata_dedicated_disable();
  // Merges every register named "...DUPLICATE" into its ALE partner.
  void merge_router_duplicates();
  // Moves the register's loads to an equivalent partner register of its ALE and deletes it, through
  // the editing singleton (tracked while a marker is open). False when no merge is possible.
  bool merge_ale_registers(CDB_ATOM_NODE* ff);
  // Locks each load of a global signal to the box of that signal's load LABs.
  void infer_clock_region_constraints();
  // Copies LAB locations into the atoms' early-placement coordinates (strategy 2: LAB mean
  // positions into LABs and atoms; strategies 1 and 16: nothing).
  void load_clusters(PHOPT_STRATEGY_TYPE strategy);
  // Adds each clock domain's largest c-cycle count to the host's generic retiming database.
  void report_ccycle_count_per_domain();

  // ---- LAB legality ----
  // Verbosity 0 prints and writes nothing; any other value prints the verdict; 2 also dumps an
  // illegal LAB, 3 every LAB checked (slots, the model as text and "lab<n>.json").
  bool check_legal(int lab, int verbosity);
  bool check_legal_labs();
  bool apply_tx_to_lab(LBLK_LAB& model, LBLK_TX_ON_ATOMS& tx, int lab) const;

  // ---- inspection (phopt_dump.cpp) ----
  // One line per register of a modifiable LAB with a driven clock: its id, the driver ids of its
  // clear, clock and clock enable (-1 when absent) and its pulse width.
  void show_tbff(int lab);
  // "Dumping atom netlist to file - <file>", then the host's dump of the whole atom netlist.
  void DumpAtomNetlist(const char* file);

 private:
  PHOPT_DESIGN(PHOPT_STRATEGY_TYPE strategy, bool timing_report_only);
  ~PHOPT_DESIGN();
  PHOPT_DESIGN(const PHOPT_DESIGN&) = delete;
  PHOPT_DESIGN& operator=(const PHOPT_DESIGN&) = delete;

  bool oterm_refused(CDB_ATOM_OTERM* oterm, e_AMM_ATOM_MOD_OPS op, const unsigned long long* ignore,
                     const char** reason) const;
  std::string terminal_name(const CDB_ATOM_NODE* atom, const std::string& port, const TDB_NODE* node) const;
  void dump_illegal_lab(int lab, const LBLK_LAB& model);

  static PHOPT_DESIGN* s_design;

  AMM_ATOM_MOD_UTILITY* m_amu = nullptr;
  PHOPT_TDB_API* m_tdb_api = nullptr;  // owned
  PHOPT_LABMGR_INTERFACE* m_lab_mgr = nullptr;
  CDB_CHIP_DB_ENTRY* m_chip_db_entry = nullptr;
  CDB_ATOM_NETLIST* m_atom_netlist = nullptr;
  FMAIN_PLACER_FACADE* m_placer_facade = nullptr;
  FITCC_ENV* m_fitcc_env = nullptr;
  FITCC_DESIGN* m_fitcc_design = nullptr;
  AMM_ATOM_ATTR_SPARSE<int>* m_hf_cnt_attr = nullptr;  // owned
  std::map<int, AMM_ATOM_ATTR_SPARSE<int>*> m_ccycle_attr_map;  // values owned
  std::map<int, int> m_max_ccycle_per_domain_map;
  unsigned char** m_lutram_locations = nullptr;  // nx columns of ny bytes, owned
  int m_max_lut_inputs = 0;
  bool m_recompile_place_fixup = false;
  bool m_post_route_full_reroute = false;
  bool m_rfpar_enabled = false;
  bool m_has_pr_partition = false;
  bool m_has_placer_facade = false;
  bool m_disable_retime_in_pr = false;
  PHOPT_STRATEGY_TYPE m_strategy;
  bool m_ccycle_hybrid_retiming = false;
  bool m_ccycle_report = false;
  const DYGR_PLACE_INFO* m_place_info = nullptr;
  const DYGR_ROUTE_INFO* m_route_info = nullptr;
  const DYGR_DIE_INFO* m_die_info = nullptr;
  LCHIP_TARV_MANAGER m_tarv_mgr;
  std::unordered_set<CDB_ATOM_NODE*> m_rfpar_tarv_flops;
  int m_lutram_nx = 0;  // grid size the LUT-RAM grid was built with
};

// Debugger entries.
bool phopt_is_lab_legal(int lab);
bool phopt_is_ble_netlist_legal();
void phopt_show_lab_slots(const std::vector<CDB_ATOM_NODE*>& slots);
