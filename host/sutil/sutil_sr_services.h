// Host services the shift-register inference asks for before it searches chains: the register
// outputs that are critical under critical-clock assignments, and the compatible-register
// information of a netlist.
#pragma once
#include <set>

class CDB_SGATE_HIERARCHY;
class CDB_SGATE_NETLIST;
class CDB_SGATE_OTERM;
class CMP_FACADE;

// Fills `critical` with the outputs of registers whose clock carries a critical-clock assignment.
// The stand-in keeps the assignments as a list of clock outputs set by tests (none by default): the
// outputs of every register clocked by one of them are critical. False when nothing was added.
bool sutil_find_critical_oterms_for_crit_clock_assignment(CMP_FACADE* facade, CDB_SGATE_NETLIST* netlist,
                                                          std::set<CDB_SGATE_OTERM*>* critical, bool unused);
// Stand-in control: a clock output under a critical-clock assignment (cleared by host_test::reset).
void sutil_add_critical_clock(const CDB_SGATE_OTERM* clock);

// Makes sure the netlist carries compatible-register information; the stand-in creates an empty
// one when the netlist has none (constraints come from the design reader or from tests).
void sutil_ssc_build_comp_reg_info(CMP_FACADE* facade, CDB_SGATE_HIERARCHY* hierarchy, CDB_SGATE_NETLIST* netlist,
                                   bool unused_a, bool unused_b);
