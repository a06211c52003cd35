// Wiring shared by the two ways a shift register becomes an orvshift_taps component (the
// inferencer's direct path and the candidate's conversion): the tap outputs of one bit and the
// info message that reports the component.
#pragma once

#include <list>

class BASEX_ELABORATE_INFO;
class CDB_SGATE_COMPONENT;
class CDB_SGATE_HIERARCHY;
class CMP_FACADE;
class MSG_POST;
class OPT_SHIFT_REG_POTENTIAL_CANDIDATE;

// Tap k of the bit drives "taps" bit + k x width; the gates the old tap outputs leave orphaned are
// isolated and their registers marked.
void opt_shift_reg_connect_taps(BASEX_ELABORATE_INFO* elab_info, int bit, const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data,
                                int width, CDB_SGATE_COMPONENT* component);
// Appends the inferred-component info message (with location and parameters) to the list, or
// drops it without a list.
void opt_shift_reg_append_inferred_message(CDB_SGATE_COMPONENT* component, CDB_SGATE_HIERARCHY* hierarchy,
                                           CMP_FACADE* facade, std::list<MSG_POST*>* msg_list);
