/*
 * Carries out a duplication whose loads and location were chosen beforehand. implement copies the
 * driver, puts the copy in its LAB and location, and then deals with the partner flip-flop, while
 * get_aux_legalize_labs names the further LABs the moved loads touch. The writer lives until the
 * destructor, which passes on m_committed so that the files of a duplication never committed can
 * go.
 */
#include "phopt_dup_soln.h"

#include <algorithm>

#include "cdb_atom_iterm.h"
#include "cdb_atom_node.h"
#include "cdb_atom_oterm.h"
#include "phopt_amu.h"
#include "phopt_assert.h"
#include "phopt_blegal.h"
#include "phopt_ctree.h"
#include "phopt_design.h"
#include "phopt_load_settings.h"
#include "phopt_loc_eval.h"
#include "phopt_verilog.h"

PHOPT_DUP_SOLN::PHOPT_DUP_SOLN(CDB_ATOM_OTERM* oterm, const std::vector<CDB_ATOM_ITERM*>& loads,
                               const PHOPT_LOC_SOLN& loc, const PHOPT_LOC_EVAL* evaluator, bool check, bool rdup)
    : m_dup_oterm(oterm),
      m_evaluator(check && evaluator ? std::make_unique<PHOPT_LOC_EVAL>(*evaluator) : nullptr),
      m_loads(loads),
      m_margin(loc.margin),
      m_rdup(rdup),
      m_cluster(loc.cluster),
      m_x(loc.x),
      m_y(loc.y) {
  PHOPT_ASSERT(!m_loads.empty());
}

PHOPT_DUP_SOLN::~PHOPT_DUP_SOLN() {
  // A rejected duplication leaves no verification files behind.
  phopt_delete_verilog_writer(m_writer, m_committed);
}

bool PHOPT_DUP_SOLN::implement() {
  CDB_ATOM_NODE* atom = m_dup_oterm->get_my_node();
  // Must come before dup_oterm changes the netlist, or the state before the duplication could no
  // longer be written.
  if (s_phopt_verify_write_verilog) m_writer = phopt_get_verilog_writer(std::vector<CDB_ATOM_NODE*>{atom});
  PHOPT_AMU* amu = PHOPT_AMU::Get();
  m_copy = amu->dup_oterm(m_dup_oterm, m_loads);
  CDB_ATOM_NODE* copy = m_copy->get_my_node();
  // With -1 no LAB was chosen, and the copy gets a location only.
  if (m_cluster != -1) amu->add_atom_to_lab(copy, m_cluster, -1, -1);
  amu->set_location(copy, -1, static_cast<float>(m_x), static_cast<float>(m_y), true);
  // Runs once the copy has its LAB and location, since these are what the evaluator's forecast is
  // compared with.
  if (m_evaluator) m_evaluator->check(copy);
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (design->is_recompile_place_fixup() && s_phopt_dup_ale_merge)
    if (CDB_ATOM_NODE* ff = design->get_partner_ff(atom)) design->merge_ale_registers(ff);
  if (s_phopt_dup_move_partner) move_partner(atom);
  if (m_writer) m_writer->write_verilog("phopt", "phopt", phopt_verify_msg());
  return true;
}

std::vector<int> PHOPT_DUP_SOLN::get_aux_legalize_labs() {
  const PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  std::vector<int> labs;
  auto add = [&](const CDB_ATOM_NODE* atom) {
    const int lab = design->GetAtomClusterID(atom, nullptr, nullptr);
    // m_cluster is left out because lab_to_legalize already reports it; an atom outside any LAB
    // gives -1.
    if (lab == -1 || lab == m_cluster) return;
    if (std::find(labs.begin(), labs.end(), lab) == labs.end()) labs.push_back(lab);
  };
  for (CDB_ATOM_ITERM* load : m_loads) {
    CDB_ATOM_NODE* a = load->get_my_node();
    // A boundary only passes the signal on, so the LABs that count are those of the loads behind
    // it.
    if (a->is_black_box() || a->is_boundary()) {
      std::vector<CDB_ATOM_ITERM*> right;
      design->get_rightside_loads(load, right);
      for (CDB_ATOM_ITERM* r : right) add(r->get_my_node());
    } else {
      add(a);
    }
  }
  return labs;
}

void PHOPT_DUP_SOLN::move_partner(CDB_ATOM_NODE* atom) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  CDB_ATOM_NODE* p = design->get_partner_ff(atom);
  if (!p || !design->ok_move(p, true, true)) return;
  const int lab = design->GetAtomClusterID(p, nullptr, nullptr);
  PHOPT_CTREE* tree = PHOPT_AMU::Get()->ctree();
  PHOPT_CTREE_MARKER* marker = tree->get_marker();
  // The target is the LAB the partner already sits in. The marker is taken before this move, so a
  // failed pack rolls back the move alone and leaves the duplication in place.
  PHOPT_AMU::Get()->move_to_lab(p, lab, -1, -1);
  PHOPT_BLEGAL legalizer(nullptr);
  if (!legalizer.try_pack(lab, p)) tree->goto_marker(marker);
  tree->free_marker(marker);
}
