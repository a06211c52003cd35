// Netlist queries and small edits of the synthesis side (rtl_ helpers).
//
// Same-source and inverted-source rules of this host:
//   rtl_iterms_have_same_source(a, b)
//     both null: true; exactly one null: false; an unconnected input counts as null;
//     both driven: the same driving output (the inverted flags are not compared: callers that care
//     about the value compare is_inverted themselves);
//     both tied to a constant: the same constant value; one driven and one constant: false.
//   rtl_iterms_have_inverted_source(a, b)
//     the two inputs see complementary values: each is followed back through plain buffers (each
//     inverted buffer input flips the value) to a driving output or a constant, taking its own
//     inverted flag into account; true when both reach the same output with opposite polarity, or
//     constants of opposite value. Null or unconnected inputs: false.
#pragma once

#include <string>
#include <vector>

#include "cdb_sgate_gates.h"
#include "cdb_sgate_operator.h"

class CDB_SGATE_NETLIST;

// The node driving an input (null for a constant, an unconnected or a null input); the driving output
// goes to `oterm` when given.
CDB_SGATE_NODE* rtl_get_iterm_source(const CDB_SGATE_ITERM* iterm, CDB_SGATE_OTERM** oterm = nullptr);
bool rtl_iterms_have_same_source(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b);
bool rtl_iterms_have_inverted_source(const CDB_SGATE_ITERM* a, const CDB_SGATE_ITERM* b);
// Same size and rtl_iterms_have_same_source at every index.
bool rtl_iterm_vectors_have_same_source(const std::vector<CDB_SGATE_ITERM*>& a, const std::vector<CDB_SGATE_ITERM*>& b);
// Non-empty and every entry tied to 0.
bool rtl_iterm_vector_is_gnd(const std::vector<CDB_SGATE_ITERM*>& v);

// The two inputs of a two-input gate with the node and output driving each (null when absent).
// False unless `node` has exactly two inputs.
bool rtl_get_2_input_node_sources(const CDB_SGATE_NODE* node, CDB_SGATE_ITERM** in0, CDB_SGATE_NODE** node0,
                                  CDB_SGATE_OTERM** ot0, CDB_SGATE_ITERM** in1, CDB_SGATE_NODE** node1,
                                  CDB_SGATE_OTERM** ot1);
// Adds an input to a combinational gate, driven by `source` (unconnected when null), and returns it.
CDB_SGATE_ITERM* rtl_insert_comb_fanin(CDB_SGATE_COMB* gate, CDB_SGATE_OTERM* source, bool inverted = false);
// Every data input of the op-9 multiplexer is tied to a constant.
bool rtl_is_constant_data_mux(const CDB_SGATE_OPERATOR* op);
// When `iterm` (a load of a multiplexer output: mux2 or op-9) is inverted, moves the inversion onto
// the multiplexer's data inputs (constants flip) and clears it. Refused (nothing changes, false) when
// the multiplexer output has other loads or the input is not driven by a multiplexer.
bool rtl_push_invert_to_inputs(CDB_SGATE_ITERM* iterm);
// A name for an operator made for `name_node`: "<name node's name>~<op's name or "op">_<id>".
std::string rtl_synth_op_name(const CDB_SGATE_NODE* op, const CDB_SGATE_NODE* name_node);
