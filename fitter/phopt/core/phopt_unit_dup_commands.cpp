// The unit commands that run the move and duplicate generators: "run_dup", "run_bdup",
// "run_rdup", "dup_one", "tim_dup" and the timed "dup_undup" loop.
#include "cdb_atom_iterm.h"
#include "cdb_atom_netlist.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "gen_profile_bins.h"
#include "phopt_amu.h"
#include "phopt_apply.h"
#include "phopt_bdup.h"
#include "phopt_design.h"
#include "phopt_mdup.h"
#include "phopt_msg.h"
#include "phopt_rdup.h"
#include "phopt_tdb_api.h"
#include "phopt_unit.h"

namespace {

// What every generator command does first: clusters of strategy 2, then a full timing update.
void prepare(PHOPT_DESIGN* design) {
  design->load_clusters(PHOPT_STRATEGY_POST_CLUSTER);
  design->get_tdb_api()->full_update_timing(true);
}

}  // namespace

// Takes one word off the input even if it is not a mode word. A missing word and an unknown word
// both give 0, so "only_move" gives 2 while "move" gives 0.
int PHOPT_UNIT::read_mode_word() {
  const std::string* word = nextToken();
  if (!word) return 0;
  if (*word == "only_dup") return 1;
  if (*word == "only_move") return 2;
  return 0;
}

void PHOPT_UNIT::run_dup_cmd(bool bdup) {
  int mode = 0;
  bool has_domain = false;
  TDC_INCR_WNS_DOMAIN domain;
  // Words may come in either order and unknown ones are skipped. A later mode word replaces an
  // earlier one: "only_dup only_move" ends with mode 2. With bdup the mode words count as unknown,
  // since PHOPT_BDUP is built without a mode.
  while (const std::string* word = nextToken()) {
    if (!bdup && *word == "only_dup") {
      mode = 1;
    } else if (!bdup && *word == "only_move") {
      mode = 2;
    } else if (*word == "domain") {
      int n = 0;
      // A missing number or a negative one leaves the domain as it was.
      if (nextTokenInt(n) && n >= 0) {
        domain = TDC_INCR_WNS_DOMAIN(-1, n);
        has_domain = true;
      }
    }
  }
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  prepare(design);
  std::unique_ptr<PHOPT_SOLN_GENERATOR> gen;
  if (bdup)
    gen = std::make_unique<PHOPT_BDUP>();
  else
    gen = std::make_unique<PHOPT_MDUP>(mode, true);
  gen->m_trick = bdup ? "run_bdup" : "run_dup";
  PHOPT_APPLY apply;
  // A null pointer tells the engine that no domain was given; the default-built object is not
  // passed in its place.
  apply.apply_crit_paths(gen.get(), has_domain ? &domain : nullptr);
}

void PHOPT_UNIT::run_rdup_cmd() {
  const int mode = read_mode_word();
  prepare(PHOPT_DESIGN::Get());
  PHOPT_RDUP gen(mode);
  gen.m_trick = "run_rdup";
  PHOPT_APPLY apply;
  apply.apply_tns(&gen, 200, 1, true);
}

void PHOPT_UNIT::dup_one_cmd(bool report) {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in dup_one\n");
    return;
  }
  const int mode = read_mode_word();
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  const int family = design->get_internal_family_enum();
  {
    // The inner block ends the lives of the generator and the engine before post_report runs.
    PHOPT_MDUP gen(mode, true);
    gen.m_trick = report ? "dup_one" : "tim_dup";
    PHOPT_APPLY apply;
    apply.unit_apply(&gen, atom, family == 25 || family == 45);
  }
  if (report) post_report();
}

// Times n rounds of duplicating the atom's output for one load and handing that load back. The
// refusals come before the profile bin is opened, so an early return leaves no bin open.
void PHOPT_UNIT::dup_undup_cmd() {
  CDB_ATOM_NODE* atom = nextTokenAtom();
  if (!atom) {
    refuse("Atom not found in dup_undup\n");
    return;
  }
  const float x = atom->get_eplace_x(), y = atom->get_eplace_y();
  if (x < 0 || y < 0) {
    refuse("Atom has no location in dup_undup\n");
    return;
  }
  CDB_ATOM_OTERM* out = PHOPT_DESIGN::single_oterm(atom);
  if (!out) {
    refuse("Oterm not found in dup_undup\n");
    return;
  }
  CDB_ATOM_ITERM* load = out->get_first_fanout();
  if (!load) {
    refuse("Oterm has no fanout in dup_undup\n");
    return;
  }
  int n = 1;
  if (!nextTokenCount(n, kMaxRepeat)) {
    refuse("Bad count in dup_undup (at most %d)\n", kMaxRepeat);
    return;
  }
  // The same single load serves all rounds: each one ends with the load back on out, the state the
  // next dup_oterm starts from.
  const std::vector<CDB_ATOM_ITERM*> loads{load};
  CDB_ATOM_NETLIST* netlist = PHOPT_DESIGN::Get()->get_atom_netlist();
  GEN_PROFILE_BINS::open("PHOPT", "dup_undup", 0x7FFFFEFF);
  const int before = static_cast<int>(netlist->get_hier_atom_count());
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  for (int i = 0; i < n; ++i) {
    CDB_ATOM_OTERM* copy = amu->dup_oterm(out, loads);
    if (!copy) {
      phopt_msg_debug("Dup failed in dup_undup\n");
      break;
    }
    // Lab -1 leaves the LAB assignment alone, so the copy just gets the original's x and y and has
    // its edges annotated.
    amu->set_location(copy->get_my_node(), -1, x, y, true);
    amu->change_iterms_source(loads, out);
  }
  const int cnt = count_timed_run();
  const int after = static_cast<int>(netlist->get_hier_atom_count());
  // The elapsed time is read while the bin is still open.
  const float seconds = static_cast<float>(GEN_PROFILE_BINS::get_elapsed_time(2, 0));
  GEN_PROFILE_BINS::close("dup_undup");
  phopt_msg_debug("DUP_UNDUP TIME %d: %.2f  Atoms: %d -> %d\n", cnt, static_cast<double>(seconds),
                  before, after);
}
