/*
 * Finds what drives gate inputs, compares those drivers and makes small edits to connections and
 * inversions. An input's value is a driving output plus an inversion flag, or a constant when
 * there is no driver. The same-source test looks at direct drivers, while the inverted-source test
 * first walks back through buffers with resolve. Only rtl_insert_comb_fanin and
 * rtl_push_invert_to_inputs change the netlist.
 */
#include "rtl_sgate_util.h"

#include "msg_format.h"

namespace {

bool is_null_input(const CDB_SGATE_ITERM* it) { return it == nullptr || !cdb_iterm_is_connected(it); }

// Where a value comes from: a driving output, or a constant when `oterm` is null; `polarity` true
// means the value is complemented on the way.
struct RESOLVED {
  const CDB_SGATE_OTERM* oterm = nullptr;
  bool polarity = false;
};

// Walks back through single-input buffers, combining inversions on the way. An inverted input fed
// by a buffer whose own input is inverted ends at the buffer's driver with polarity false. The
// input must be non-null and connected, since a null driver is read as a constant.
RESOLVED resolve(const CDB_SGATE_ITERM* it) {
  RESOLVED r;
  r.oterm = it->get_source();
  r.polarity = it->is_inverted();  // for a constant: inverted = 0, so polarity true means 0
  // The bound ends the walk on a loop of buffers; a chain longer than 64 stops at a buffer
  // part-way.
  for (int depth = 0; r.oterm != nullptr && depth < 64; ++depth) {
    const CDB_SGATE_NODE* n = r.oterm->get_my_node();
    if (n == nullptr || n->get_sgate_type() != CDB_SGATE_BUFFER_ENUM || n->get_iterm_count() != 1) break;
    const CDB_SGATE_ITERM* in = n->get_iterm(0);
    // Stepping past an unconnected buffer input would give a null driver, which means a constant,
    // so the walk stops at the buffer's output.
    if (!cdb_iterm_is_connected(in)) break;
    r.polarity = r.polarity != in->is_inverted();
    r.oterm = in->get_source();
  }
  return r;
}

}  // namespace

CDB_SGATE_NODE* rtl_get_iterm_source(const CDB_SGATE_ITERM* iterm, CDB_SGATE_OTERM** oterm) {
  CDB_SGATE_OTERM* ot = iterm != nullptr ? iterm->get_source() : nullptr;
  // Written even without a driver, so the caller sees null and not a stale value.
  if (oterm != nullptr) *oterm = ot;
  return ot != nullptr ? ot->get_my_node() : nullptr;
}

bool rtl_iterms_have_same_source(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  const bool na = is_null_input(a), nb = is_null_input(b);
  // Two unconnected inputs count as the same; an unconnected one never matches a connected one.
  if (na || nb) return na && nb;
  // Inversion is ignored once either side is driven: a signal and its complement from one output
  // count as the same source.
  if (a->has_source() || b->has_source()) return a->get_source() == b->get_source();
  // Both are constants here, and the inversion flag alone tells 0 from 1.
  return a->is_inverted() == b->is_inverted();
}

bool rtl_iterms_have_inverted_source(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b) {
  if (is_null_input(a) || is_null_input(b)) return false;
  RESOLVED ra = resolve(a), rb = resolve(b);
  // Constants resolve to a null driver, so a constant 0 and a constant 1 count as inverses of each
  // other.
  return ra.oterm == rb.oterm && ra.polarity != rb.polarity;
}

bool rtl_iterm_vectors_have_same_source(const std::vector<CDB_SGATE_ITERM*>& a,
                                        const std::vector<CDB_SGATE_ITERM*>& b) {
  // Order matters, as terms are compared position by position; two empty vectors match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!rtl_iterms_have_same_source(a[i], b[i])) return false;
  return true;
}

bool rtl_iterm_vector_is_gnd(const std::vector<CDB_SGATE_ITERM*>& v) {
  // Without this test an empty vector would pass the loop and count as ground.
  if (v.empty()) return false;
  for (const CDB_SGATE_ITERM* it : v)
    if (it == nullptr || !it->is_gnd()) return false;
  return true;
}

bool rtl_get_2_input_node_sources(const CDB_SGATE_NODE* node, CDB_SGATE_ITERM** in0, CDB_SGATE_NODE** node0,
                                  CDB_SGATE_OTERM** ot0, CDB_SGATE_ITERM** in1, CDB_SGATE_NODE** node1,
                                  CDB_SGATE_OTERM** ot1) {
  // On failure the output arguments are left untouched; on success each non-null one is written,
  // with null for a missing driver.
  if (node == nullptr || node->get_iterm_count() != 2) return false;
  CDB_SGATE_ITERM* a = node->get_iterm(0);
  CDB_SGATE_ITERM* b = node->get_iterm(1);
  if (in0 != nullptr) *in0 = a;
  if (in1 != nullptr) *in1 = b;
  CDB_SGATE_NODE* n0 = rtl_get_iterm_source(a, ot0);
  CDB_SGATE_NODE* n1 = rtl_get_iterm_source(b, ot1);
  if (node0 != nullptr) *node0 = n0;
  if (node1 != nullptr) *node1 = n1;
  return true;
}

CDB_SGATE_ITERM* rtl_insert_comb_fanin(CDB_SGATE_COMB* gate, CDB_SGATE_OTERM* source, bool inverted) {
  // The current input count serves as the index, placing the new input after the existing ones.
  CDB_SGATE_ITERM* it = gate->create_input_term(DB_IN_DATAIN, gate->get_iterm_count());
  if (source != nullptr) source->insert_fanout(it);
  it->set_inverted(inverted);
  return it;
}

bool rtl_is_constant_data_mux(const CDB_SGATE_OPERATOR* op) {
  if (op == nullptr || op->get_oper_type() != CDB_OPER_MUX) return false;
  const CDB_SGATE_OPER_PORT_ENTRY* data = op->get_port(CDB_OPER_PORT_DATA);
  if (data == nullptr || data->get_width() == 0) return false;
  for (int i = 0; i < data->get_width(); ++i)
    if (data->get_iterm(i) == nullptr || !data->get_iterm(i)->is_vcc_or_gnd()) return false;
  return true;
}

bool rtl_push_invert_to_inputs(CDB_SGATE_ITERM* iterm) {
  if (iterm == nullptr || !iterm->is_inverted()) return iterm != nullptr;
  CDB_SGATE_OTERM* src = iterm->get_source();
  // The data inputs feed every load of the multiplexer, so flipping them is right only when this
  // input is the sole load.
  if (src == nullptr || !src->has_fanout_exactly(1)) return false;
  CDB_SGATE_NODE* n = src->get_my_node();
  std::vector<CDB_SGATE_ITERM*> data;
  if (n->get_sgate_type() == CDB_SGATE_MUX_ENUM) {
    // Only data inputs are flipped: inverting both choices inverts the output, while inverting the
    // select would swap them.
    data = {n->get_ordered_input_term(0), n->get_ordered_input_term(1)};
  } else if (n->get_sgate_type() == CDB_SGATE_OPERATOR_ENUM &&
             static_cast<CDB_SGATE_OPERATOR*>(n)->get_oper_type() == CDB_OPER_MUX) {
    const CDB_SGATE_OPER_PORT_ENTRY* p = static_cast<CDB_SGATE_OPERATOR*>(n)->get_port(CDB_OPER_PORT_DATA);
    for (int i = 0; i < p->get_width(); ++i) data.push_back(p->get_iterm(i));
  } else {
    return false;
  }
  // All inputs are checked before the first flip, so a refusal leaves the netlist unchanged.
  for (CDB_SGATE_ITERM* d : data)
    if (d == nullptr || !cdb_iterm_is_connected(d)) return false;
  for (CDB_SGATE_ITERM* d : data) d->invert();  // a constant flips with its flag
  // This cancels the flips above, so the value seen at iterm stays the same.
  iterm->clear_invert();
  return true;
}

std::string rtl_synth_op_name(const CDB_SGATE_NODE* op, const CDB_SGATE_NODE* name_node) {
  std::string base = name_node != nullptr ? name_node->get_string_hpath() : std::string("op");
  std::string what = op != nullptr && !op->get_name().empty() ? op->get_name() : std::string("op");
  // The id separates operators of equal name: path "top", name "add" and id 7 give "top~add_7";
  // two null nodes give "op~op_-1".
  return msg_format("%s~%s_%d", base.c_str(), what.c_str(), op != nullptr ? op->get_id() : -1);
}
