// The LAB legality check of the design model: a LAB's present contents replayed as a transaction
// into an empty logic-block model of the host's checker, with the LAB manager's options and its
// chip-level check; at higher verbosity the verdict on the debug channel and the model as JSON.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cdb_atom_node.h"
#include "fmain_placer_facade.h"
#include "json_writer.h"
#include "lblk_lab.h"
#include "lblk_opts.h"
#include "lblk_tx_on_atoms.h"
#include "phopt_design.h"
#include "phopt_labmgr_interface.h"
#include "phopt_msg.h"

namespace {
// JSON files written by this process; the first carries the number 1.
int s_json_file_count = 0;

// Writes the text to the file, truncating an existing file but never following a link; false when
// the file cannot be opened or written.
bool write_whole_file(const char* name, const std::string& text) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return ::close(fd) == 0;
}

}  // namespace

bool PHOPT_DESIGN::apply_tx_to_lab(LBLK_LAB& model, LBLK_TX_ON_ATOMS& tx, int lab) const {
  LBLK_OPTS opts;
  m_lab_mgr->fill_lab_check_options(&opts);
  bool legal = model.apply(tx, opts);
  if (legal && lab != -1 && !m_lab_mgr->lchip_check(lab, model)) {
    phopt_msg_debug("REJECTED BY LCHIP!");
    legal = false;
  }
  return legal;
}

void PHOPT_DESIGN::dump_illegal_lab(int lab, const LBLK_LAB& model) {
  std::vector<CDB_ATOM_NODE*> slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  phopt_show_lab_slots(slots);
  std::cout << model << std::endl;

  char name[128];
  std::snprintf(name, sizeof name, "lab%d.json", ++s_json_file_count);
  std::ostringstream text;
  json::Writer(text, 0).Write(model.toJson(m_atom_netlist));
  // A file that cannot be written is said so; the success line names only a file written whole.
  if (write_whole_file(name, text.str()))
    phopt_msg_debug("Wrote JSON file %s", name);
  else
    phopt_msg_debug("Could not write JSON file %s", name);
}

// Without a LAB manager there are no LABs to check.
bool PHOPT_DESIGN::check_legal(int lab, int verbosity) {
  if (!m_lab_mgr) return false;
  if (!m_lab_mgr->is_lab_modifiable(lab)) return true;

  std::vector<CDB_ATOM_NODE*> slots;
  m_lab_mgr->get_lab_slots(lab, &slots);
  LBLK_TX_ON_ATOMS tx;
  for (size_t s = 0; s < slots.size(); ++s) {
    CDB_ATOM_NODE* atom = slots[s];
    if (!atom) continue;
    tx.add_fixed(static_cast<int>(s), atom);
    if (atom->is_lutram()) {
      if (verbosity != 0) phopt_msg_debug("LAB %d LEGAL (has lutram)", lab);
      return true;
    }
  }

  LBLK_LAB model;
  const bool legal = apply_tx_to_lab(model, tx, lab);
  if (verbosity != 0) phopt_msg_debug(legal ? "LAB %d LEGAL" : "LAB %d ILLEGAL", lab);
  if (verbosity == 3 || (verbosity == 2 && !legal)) dump_illegal_lab(lab, model);
  return legal;
}

bool PHOPT_DESIGN::check_legal_labs() {
  if (!m_lab_mgr) return false;
  bool all = true;
  for (int lab = 0; lab < m_lab_mgr->num_labs(); ++lab)
    if (!check_legal(lab, 2)) all = false;
  return all;
}

bool phopt_is_lab_legal(int lab) {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  return design && design->check_legal(lab, 2);
}

bool phopt_is_ble_netlist_legal() {
  PHOPT_DESIGN* design = PHOPT_DESIGN::Get();
  if (!design || !design->get_placer_facade()) {
    phopt_msg_debug("No facade");
    return false;
  }
  PHOPT_LABMGR_INTERFACE* lab_mgr = design->get_lab_mgr();
  if (!lab_mgr) {
    phopt_msg_debug("No lab_mgr");
    return false;
  }
  if (!lab_mgr->is_ble_netlist_legal()) return false;
  return design->check_legal_labs();
}
