// The command table of the unit-command interpreter and the commands over design, netlist, LAB and
// timing state.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_netlist_sys.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "cdb_lutmask.h"
#include "cfg.h"
#include "fio_file_system.h"
#include "ktl_tokenizer_sys.h"
#include "phopt_amu.h"
#include "phopt_amu_connection.h"
#include "phopt_anno.h"
#include "phopt_apply.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_dump.h"
#include "phopt_msg.h"
#include "phopt_phase.h"
#include "phopt_res.h"
#include "phopt_retime.h"
#include "phopt_roller.h"
#include "phopt_strategy.h"
#include "phopt_tdb_api.h"
#include "phopt_unit.h"
#include "tdb_netlist.h"

namespace {

// Commands that run the trial engine, which starts from an empty change tree: they cannot run
// while the script holds a marker.
const char* const s_trial_commands[] = {"run_dup", "run_bdup", "run_rdup", "dup_one", "run_hfs_rdup", "run_khd_test",
                                        "tim_dup", "resyn_one", "run_resyn", "roll_one", "run_retime"};

// Commands whose generators place copies and moves by the interconnect delay estimate, which a
// phase after routing does not have.
const char* const s_estimate_commands[] = {"run_dup", "run_bdup", "run_rdup", "dup_one", "run_hfs_rdup", "tim_dup"};

bool is_listed(const std::string& cmd, const char* const* first, const char* const* last) {
  for (; first != last; ++first)
    if (cmd == *first) return true;
  return false;
}

bool is_trial_command(const std::string& cmd) {
  return is_listed(cmd, std::begin(s_trial_commands), std::end(s_trial_commands));
}

bool needs_estimate(const std::string& cmd, const std::vector<std::string>& words) {
  if (cmd == "run_khd_test") return words.size() > 1 && words[1] == "dup";
  return is_listed(cmd, std::begin(s_estimate_commands), std::end(s_estimate_commands));
}

// Deletes the flagged atoms, then prints the counts of combinational cells and flip-flops.
void count_atom_types(CDB_ATOM_NETLIST* netlist) {
  netlist->delete_flagged_nodes();
  int combs = 0, ffs = 0;
  for (const CDB_ATOM_NODE* atom : netlist->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (atom->is_lcell_comb())
      ++combs;
    else if (atom->is_ff())
      ++ffs;
  }
  phopt_msg_debug("COMBS: %-5d  FFS: %-5d\n", combs, ffs);
}

// The next white-space separated word (at most 64 characters kept; a longer word is no number);
// *line counts the line feeds read. False at the end of the file.
bool read_word(FILE* f, std::string* word, int* line) {
  word->clear();
  int c = std::fgetc(f);
  for (; c != EOF && std::isspace(c); c = std::fgetc(f))
    if (c == '\n') ++*line;
  for (; c != EOF && !std::isspace(c); c = std::fgetc(f))
    if (word->size() < 65) word->push_back(static_cast<char>(c));
  if (c == '\n') std::ungetc(c, f);
  return !word->empty();
}


}  // namespace

void PHOPT_UNIT::run_cmd(const std::string& line) {
  phopt_msg_debug("CMD: %s\n", line.c_str());
  ensure_model();
  m_tokens.clear();
  m_token_idx = 0;
  // One blank is the only separator; no quoting, escapes or comments.
  static const KTL_TOKENIZER s_tokenizer(" ", "", "", "");
  m_tokens = s_tokenizer.tokenize(line);
  const std::string* word = nextToken();
  if (!word) return;
  const std::string cmd = *word;
  if (has_marker() && is_trial_command(cmd)) return refuse("Marker held in %s: free it first\n", cmd.c_str());
  if (needs_estimate(cmd, m_tokens) && (!m_tdb_api || !m_tdb_api->get_anno()))
    return refuse("No interconnect delay estimate after routing in %s\n", cmd.c_str());
  // Exact, case-sensitive comparison in table order.
  if (cmd == "run_dup") return run_dup_cmd(false);
  if (cmd == "run_bdup") return run_dup_cmd(true);
  if (cmd == "run_rdup") return run_rdup_cmd();
  if (cmd == "dup_one") return dup_one_cmd(true);
  if (cmd == "run_hfs_rdup") return run_hfs_rdup();
  if (cmd == "run_retime") return run_retime();
  if (cmd == "run_khd_test") return run_khd_test();
  if (cmd == "undup") return undup_cmd(true);
  if (cmd == "dup_undup") return dup_undup_cmd();
  if (cmd == "tim_dup") return dup_one_cmd(false);
  if (cmd == "tim_undup") return undup_cmd(false);
  if (cmd == "tim_connect") return connect();
  if (cmd == "tim_disconnect") return disconnect();
  if (cmd == "marker") return marker();
  if (cmd == "check_legal_lab") return check_legal_lab();
  if (cmd == "reg_chain") return reg_chain();
  if (cmd == "set_loc") return set_loc();
  if (cmd == "assign_gid") return PHOPT_DESIGN::Get()->assign_gid();
  if (cmd == "anno_ff") return anno_ff();
  if (cmd == "create_lab_database") return create_lab_database();
  if (cmd == "add_atom_to_lab") return add_atom_to_lab();
  if (cmd == "add_atom_to_lab_loc") return add_atom_to_lab_loc();
  if (cmd == "load_clusters") return PHOPT_DESIGN::Get()->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  if (cmd == "load_fdi") return load_fdi();
  if (cmd == "dump_locs") return dump_locs();
  if (cmd == "load_locs") return load_locs();
  if (cmd == "set_lutmask") return set_lutmask();
  if (cmd == "show_graph") return show_graph();
  if (cmd == "dump_labs") return phopt_dump_labs(true);
  if (cmd == "pre_report") return pre_report();
  if (cmd == "post_report") return post_report();
  if (cmd == "annotate_ic_delays") return annotate_ic_delays();
  if (cmd == "report_timing") return PHOPT_TDB_API::run_sta_tcl_cmd(line);
  if (cmd == "check_ble_placement") return check_ble_placement_cmd();
  if (cmd == "resyn_one") return resyn_one();
  if (cmd == "run_resyn") return run_resyn();
  if (cmd == "roll_one") return roll_one();
  refuse("Unrecognized command: %s\n", cmd.c_str());
}

// ---- undup ----

void PHOPT_UNIT::undup_cmd(bool report) {
  CDB_ATOM_NODE* a = nextTokenAtom();
  CDB_ATOM_NODE* b = nextTokenAtom();
  if (!a || !b) {
    refuse("Atom not found in undup\n");
    return;
  }
  // Host design choice: an atom A without exactly one output, or a B without an output of A's
  // port type, is refused with a message instead of stopping in an internal-error check.
  CDB_ATOM_OTERM* from = nullptr;
  int cnt = 0;
  for (CDB_ATOM_OTERM* o : a->oterms()) {
    from = o;
    ++cnt;
  }
  if (cnt != 1) {
    refuse("Atom needs exactly one output in undup\n");
    return;
  }
  CDB_ATOM_OTERM* to = b->get_output_term_by_type(from->get_port_type());
  if (!to || a == b) {
    refuse("No matching output in undup\n");
    return;
  }
  std::vector<CDB_ATOM_ITERM*> loads;
  PHOPT_DESIGN::get_local_loads(from, loads);
  if (loads.empty()) {
    refuse("Atom has no loads in undup\n");
    return;
  }
  for (CDB_ATOM_ITERM* load : loads) {
    if (closes_loop(to, load)) {
      refuse("Moving the loads of %s to %s would close a combinational loop in undup\n",
             a->get_instance_name().get_short_hpath().c_str(), b->get_instance_name().get_short_hpath().c_str());
      return;
    }
  }
  undup(from, to);
  if (report) post_report();
}

void PHOPT_UNIT::undup(CDB_ATOM_OTERM* from, CDB_ATOM_OTERM* to) {
  std::vector<CDB_ATOM_ITERM*> loads;
  PHOPT_DESIGN::get_local_loads(from, loads);
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  amu->change_iterms_source(loads, to);
  amu->delete_node(from->get_my_node());
  if (PHOPT_ANNO* anno = PHOPT_DESIGN::Get()->get_tdb_api()->get_anno())
    anno->annotate_output_edge_delays(to->get_my_node(), nullptr, &loads);
}

bool PHOPT_UNIT::closes_loop(CDB_ATOM_OTERM* source, CDB_ATOM_ITERM* load) const {
  TDB_NETLIST* tdb = m_tdb_api ? m_tdb_api->get_tdb_netlist() : nullptr;
  TDB_NODE* from = m_tdb_api ? m_tdb_api->get_tdb_node_from_iterm(load) : nullptr;
  TDB_NODE* target = m_tdb_api ? m_tdb_api->get_tdb_node_from_oterm(source) : nullptr;
  if (!tdb || !from || !target) return false;
  // Forward over the timing arcs from the load: a data edge into a register's keeper ends a path,
  // its clock edge does not (clock to output).
  std::vector<uint8_t> seen(tdb->get_node_count(), 0);
  std::vector<TDB_NODE*> todo{from};
  seen[from->get_id()] = 1;
  while (!todo.empty()) {
    TDB_NODE* node = todo.back();
    todo.pop_back();
    if (node == target) return true;
    for (TDB_EDGE_ITER it = node->begin_fanout_edges(); !it.at_end(); ++it) {
      TDB_NODE* next = tdb->get_node((*it)->get_dst_id());
      if (!next || seen[next->get_id()]) continue;
      if (next->is_keeper() && (*it)->get_kind() != TDB_EDGE_FANIN_TYPE_CLOCK) continue;
      seen[next->get_id()] = 1;
      todo.push_back(next);
    }
  }
  return false;
}

// ---- netlist and timing state ----

void PHOPT_UNIT::connect() {
  CDB_ATOM_OTERM* src = nextTokenOterm();
  if (!src) {
    refuse("Src oterm not found in connect\n");
    return;
  }
  CDB_ATOM_ITERM* dst = nextTokenIterm();
  if (!dst) {
    refuse("Dst iterm not found in connect\n");
    return;
  }
  if (closes_loop(src, dst)) {
    refuse("Connecting %s to %s would close a combinational loop in connect\n", m_tokens[1].c_str(),
           m_tokens[2].c_str());
    return;
  }
  PHOPT_AMU_CONNECTION conn;
  conn.set(src);
  fill_load_side(conn, dst);
  PHOPT_AMU::Get()->connect_iterm(&conn, true);
}

void PHOPT_UNIT::annotate_ic_delays() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in annotate_ic_delays\n");
    return;
  }
  if (PHOPT_ANNO* anno = PHOPT_DESIGN::Get()->get_tdb_api()->get_anno()) {
    anno->annotate_input_edge_delays(atom, nullptr, false);
    anno->annotate_output_edge_delays(atom, nullptr, nullptr);
  }
}

void PHOPT_UNIT::disconnect() {
  CDB_ATOM_ITERM* iterm = nextTokenIterm();
  if (!iterm) {
    refuse("Iterm not found in disconnect\n");
    return;
  }
  PHOPT_AMU::Get()->disconnect_iterm(iterm);
}

void PHOPT_UNIT::marker() {
  const std::string* word = nextToken();
  if (!word) return;
  PHOPT_CTREE* ctree = PHOPT_AMU::Get()->ctree();
  // Host design choice: "get" while a marker is held and "goto" or "free" with none held are
  // refused with a message; the held marker is left as it is.
  if (*word == "get") {
    if (m_marker) {
      refuse("Marker already held in marker get\n");
      return;
    }
    m_marker = ctree->get_marker();
  } else if (*word == "goto" || *word == "free") {
    if (!m_marker) {
      refuse("No marker held in marker %s\n", word->c_str());
      return;
    }
    if (*word == "goto") {
      ctree->goto_marker(m_marker);
    } else {
      ctree->free_marker(m_marker);
      m_marker = nullptr;
    }
  }
}

void PHOPT_UNIT::check_legal_lab() {
  int lab = 0;
  if (!nextTokenInt(lab)) {
    refuse("Bad lab_id in check_legal_lab\n");
    return;
  }
  PHOPT_DESIGN::Get()->check_legal(lab, 2);
}

void PHOPT_UNIT::set_loc() {
  float x = 0, y = 0;
  // Coordinates are bounded like those of a placement file, so the placer never converts an
  // out-of-range float to a grid index.
  if (!nextTokenFloat(x) || !nextTokenFloat(y) || std::fabs(x) > kMaxCoordinate || std::fabs(y) > kMaxCoordinate) {
    refuse("Bad x,y in set_loc\n");
    return;
  }
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in set_loc\n");
    return;
  }
  atom->set_eplace_location(x, y);
}

void PHOPT_UNIT::anno_ff() {
  int delay = 0;
  if (!nextTokenInt(delay)) {
    refuse("Bad delay in anno_ff\n");
    return;
  }
  TDB_NODE* node = nextTokenNode();
  if (!node) {
    refuse("Node not found in anno_ff\n");
    return;
  }
  const int delays[4] = {delay, delay, delay, delay};
  std::vector<TDB_EDGE*> edges;
  for (TDB_EDGE_ITER it = node->begin_fanin_edges(); !it.at_end(); ++it) edges.push_back(*it);
  for (TDB_EDGE* e : edges) {
    TDB_NODE* src = e->get_src_node();
    if (src && src->is_keeper()) e->set_4_delays(delays);
  }
}

void PHOPT_UNIT::load_fdi() {
  const std::string* name = nextToken();
  if (!name) {
    refuse("Bad filename in load_fdi\n");
    return;
  }
  FILE_PTR f(FIO_FILE_SYSTEM::fopen(name->c_str(), "r"));
  if (!f) return;
  // Records of five integers; line breaks carry no meaning. A word that is not an int (out of
  // range included) or a record cut short by the end of the file ends the reading with a message
  // naming the file and line.
  int record[5];
  int filled = 0;
  int line = 1;
  std::string word;
  while (read_word(f.get(), &word, &line)) {
    if (!parse_int(word, &record[filled])) {
      refuse("%s:%d: not an integer in load_fdi: %s\n", name->c_str(), line, word.c_str());
      return;
    }
    if (++filled < 5) continue;
    PHOPT_DESIGN::Get()->get_tdb_api()->set_fdi(record[0], record[1], record[2], record[3], record[4]);
    filled = 0;
  }
  if (filled != 0) refuse("%s:%d: incomplete record in load_fdi\n", name->c_str(), line);
}

void PHOPT_UNIT::dump_locs() {
  for (CDB_ATOM_NODE* atom : PHOPT_DESIGN::Get()->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
    if (atom->get_eplace_x() >= 0 && atom->get_eplace_y() >= 0)
      phopt_msg_debug("DUMPLOC: %.2f %.2f %s\n", atom->get_eplace_x(), atom->get_eplace_y(),
                      atom->get_instance_name().get_short_hpath().c_str());
  }
}

void PHOPT_UNIT::load_locs() {
  const std::string* name = nextToken();
  if (!name) {
    refuse("Bad filename in load_locs\n");
    return;
  }
  FILE_PTR f(FIO_FILE_SYSTEM::fopen(name->c_str(), "r"));
  if (!f) {
    refuse("Cannot open file in load_locs\n");
    return;
  }
  std::map<std::string, CDB_ATOM_NODE*> atoms;
  get_atom_name_map(atoms);
  int count = 0;
  float x, y;
  char atom_name[801];
  while (std::fscanf(f.get(), "%f %f %800s", &x, &y, atom_name) == 3) {
    auto it = atoms.find(atom_name);
    if (it == atoms.end()) {
      refuse("Atom not found in set_locs: %s\n", atom_name);
      continue;
    }
    it->second->set_eplace_location(x, y);
    ++count;
  }
  phopt_msg_debug("Set %d locations\n", count);
}

void PHOPT_UNIT::set_lutmask() {
  unsigned long mask = 0;
  if (!nextTokenLong(mask)) {
    refuse("Bad mask in set_lutmask\n");
    return;
  }
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in set_lutmask\n");
    return;
  }
  atom->set_lutmask(CDB_LUTMASK(mask, 6));
  phopt_msg_debug("NEW LUTMASK: %s\n", CDB_LUTMASK::get_string_value(atom->get_lutmask(), CDB_LUTMASK::max_num_inputs).c_str());
}

void PHOPT_UNIT::show_graph() {
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  api->full_update_timing(true);
  api->show_graph();
}

void PHOPT_UNIT::pre_report() {
  m_tdb_api->full_update_timing(true);
  m_tdb_api->show_fmax_crit_path("Pre unit operation");
  m_tdb_api->update_timing_graph();
}

void PHOPT_UNIT::post_report() {
  PHOPT_TDB_API* api = PHOPT_DESIGN::Get()->get_tdb_api();
  api->show_fmax_crit_path("Post unit operation");
  api->update_timing_graph();
}

void PHOPT_UNIT::check_ble_placement_cmd() {
  if (::check_ble_placement())
    phopt_msg_debug("Valid BLE placement\n");
  else
    phopt_msg_debug("Invalid BLE placement: at least one atom has not been placed\n");
}

// ---- resynthesis ----

void PHOPT_UNIT::resyn_one() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in resyn_one\n");
    return;
  }
  const std::string* word = nextToken();
  {
    PHOPT_RES gen(-1, word && *word == "area");
    PHOPT_APPLY apply;
    apply.unit_apply(&gen, atom, false);
  }
  post_report();
}

void PHOPT_UNIT::roll_one() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in roll_one\n");
    return;
  }
  {
    PHOPT_ROLLER gen;
    gen.m_trick = "roll_one";  // the per-trick counts of the report name the command
    PHOPT_APPLY apply;
    apply.unit_apply(&gen, atom, false);
  }
  post_report();
}

void PHOPT_UNIT::run_retime() {
  m_tdb_api->full_update_timing(true);
  m_tdb_api->show_fmax_crit_path("Before retime");
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  count_atom_types(design->get_atom_netlist());
  m_tdb_api->show_endpoint_depth_histogram();
  {
    // The interpreter of a phase retimes in that phase's strategy. A standalone one builds a
    // temporary strategy, unless a unit script is set: that strategy would build a second
    // interpreter, and the pass reads the phase from the design without one.
    std::unique_ptr<PHOPT_STRATEGY> temporary;
    PHOPT_STRATEGY* strategy = get_strategy();
    if (!strategy && cfg_get_value("phopt_run_unit_script").empty()) {
      temporary = std::make_unique<PHOPT_STRATEGY>(design->get_strategy());
      strategy = temporary.get();
    }
    // After packing the pass needs every LUT and register in a LAB; atoms the script made or
    // left outside one are the script's error, not the pass's.
    const PHOPT_STRATEGY_TYPE phase = strategy ? strategy->get_type() : design->get_strategy();
    if (phase == PHOPT_STRATEGY_POST_QUENCH && design->get_lab_mgr()) {
      for (CDB_ATOM_NODE* atom : design->get_atom_netlist()->nodes(CDB_TRAVERSE::HIERARCHICAL)) {
        if (!atom->is_lcell_comb() && !(atom->is_ff() && !design->is_tarv_reg(atom))) continue;
        int ale = -1, frag = -1;
        if (design->get_lab_mgr()->get_lab(atom, &ale, &frag) != -1) continue;
        refuse("run_retime: atom '%s' is in no LAB (place it with place_in_lab first)\n", atom->get_name().c_str());
        return;
      }
    }
    {
      PHOPT_RETIME pass(strategy, PHOPT_ALGORITHM_BASE::all_domains());
      pass.Execute();
    }
    count_atom_types(design->get_atom_netlist());
    m_tdb_api->show_endpoint_depth_histogram();
    m_tdb_api->show_fmax_crit_path("After retime");
  }
}

void PHOPT_UNIT::run_resyn() {
  PHOPT_DESIGN::Get()->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  PHOPT_DESIGN::Get()->get_tdb_api()->full_update_timing(true);
  PHOPT_RES gen(-1, false);
  gen.m_trick = "run_resyn";  // the per-trick counts of the report name the command
  PHOPT_APPLY apply;
  apply.apply_crit_paths(&gen, nullptr);
}
