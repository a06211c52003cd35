/*
 * Moves the fanouts of one bit's tap outputs onto the component's output port and posts the
 * message that announces the finished component. The two functions share no state: the first is
 * called per bit, the second needs only the component, with hierarchy and facade helping to name
 * it.
 */
#include "opt_shift_reg_component_wiring.h"

#include <vector>

#include "cdb_sgate_component.h"
#include "cdb_sgate_hierarchy.h"
#include "cmp_facade.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "infer_utility.h"
#include "opt_component_helpers.h"
#include "opt_sgate_host_util.h"
#include "opt_shift_reg_potential_candidate.h"
#include "rtl_component_builder.h"

void opt_shift_reg_connect_taps(BASEX_ELABORATE_INFO* elab_info, int bit, const OPT_SHIFT_REG_POTENTIAL_CANDIDATE* data,
                                int width, CDB_SGATE_COMPONENT* component) {
  std::vector<CDB_SGATE_NODE*> orphaned;
  const std::vector<CDB_SGATE_OTERM*> taps = data->get_tap_oterm_vec();
  for (size_t k = 0; k < taps.size(); ++k) {
    // A null tap still uses up its position: with width 8 and bit 2, tap 1 lands on "taps" 10 even
    // if tap 0 is null.
    if (!taps[k]) continue;
    rtl_component_output_adopt_fanouts(elab_info, taps[k], component, "taps", 1, bit + static_cast<int>(k) * width);
    opt_isolate_orphaned_gates_and_record_dffs(taps[k], &orphaned);
  }
  opt_mark_orphaned_dffs(orphaned);
}

void opt_shift_reg_append_inferred_message(CDB_SGATE_COMPONENT* component, CDB_SGATE_HIERARCHY* hierarchy,
                                           CMP_FACADE* facade, std::list<MSG_POST*>* msg_list) {
  const HDB_INSTANCE_NAME* instance_name = component->get_instance_name();
  // The component's own name wins; having neither name is an internal error.
  if (!instance_name && hierarchy) instance_name = hierarchy->get_instance_name();
  INFER_ASSERT(instance_name != NULL);
  MSG_I* msg = MSG_INFER::I::ORVSHIFT_TAPS_INFERRED(
      instance_name->get_hierarchy_path(facade ? facade->get_namespace() : nullptr, false, 0));
  infer_attach_location(msg, component);
  opt_add_parameter_messages(msg, component);
  if (msg_list)
    msg_list->push_back(msg);
  else
    delete msg;
}
