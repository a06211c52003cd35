/*
 * Builds a ROM component from a group of slices and writes its contents to a MIF file. The
 * contents come first: the mapping table relates the main slice's address bits to each slice's own
 * inputs, and the fill step reads the multiplexer constants through it. The component is then
 * created, given parameters and inputs, and handed the loads of the old outputs. A slice's
 * position in the group is its data bit in both the MIF words and the output port, so the group
 * must not be reordered between the two steps.
 */
#include "opt_rom_component_support.h"

#include "cdb_sgate_component.h"
#include "cdb_sgate_hierarchy.h"
#include "cdb_sgate_netlist.h"
#include "cdb_sgate_operator.h"
#include "cmp_facade.h"
#include "hdb_namespace.h"
#include "infer_internal_error.h"
#include "infer_msgs.h"
#include "mif_content.h"
#include "mif_project_files.h"
#include "mif_synthesis_services.h"
#include "opt_component_helpers.h"
#include "opt_sgate_host_util.h"
#include "rtl_component_builder.h"
#include "rtl_family_info.h"
#include "rtl_sgate_util.h"

// The main slice maps onto itself; each other slice is searched for every main address signal.
// With main address {a0, a1, a2} and slice address {a2, a0}, the slice's table becomes {1, -1, 0}.
// Old tables are cleared first, so the function can run again on the same group.
void opt_rom_create_mapping_table(OPT_ROM_SLICE_VEC* group) {
  if (group->empty()) INFER_INTERNAL_ERROR("rom_slice_vec->size() > 0");
  OPT_ROM_POTENTIAL_CANDIDATE* main = (*group)[0];
  const std::vector<CDB_SGATE_ITERM*>& main_address = *main->m_actual_address_iterm_vec;
  main->m_address_mapping_vec.clear();
  for (size_t i = 0; i < main_address.size(); ++i) main->m_address_mapping_vec.push_back(static_cast<int>(i));
  for (size_t s = 1; s < group->size(); ++s) {
    OPT_ROM_POTENTIAL_CANDIDATE* slice = (*group)[s];
    std::vector<CDB_SGATE_ITERM*> copy = *slice->m_actual_address_iterm_vec;
    slice->m_address_mapping_vec.clear();
    size_t count = 0;
    for (CDB_SGATE_ITERM* wanted : main_address) {
      int found = -1;
      for (size_t p = 0; p < copy.size() && found < 0; ++p)
        if (copy[p] != nullptr && rtl_iterms_have_same_source(copy[p], wanted)) found = static_cast<int>(p);
      if (found >= 0) {
        copy[found] = nullptr;  // one address input of the slice matches one main address bit only
        ++count;
      }
      slice->m_address_mapping_vec.push_back(found);
    }
    // Each input of the slice must have been claimed by a main address bit. An unclaimed input
    // would be treated as constantly 0 when the contents are filled, giving wrong data.
    if (count != slice->m_actual_address_iterm_vec->size())
      INFER_INTERNAL_ERROR("count == rom_slice->m_actual_address_iterm_vec->size()");
    if (slice->m_address_mapping_vec.size() != static_cast<unsigned>(main->get_address_width()))
      INFER_INTERNAL_ERROR(
          "rom_slice->m_address_mapping_vec.size() == static_cast<unsigned int>(main_rom_slice->get_address_width())");
  }
}

// Translates each word address into the slice's own data index by moving its set bits to the
// mapped positions. With the table {1, -1, 0}, address 5 (binary 101) sets index bits 1 and 0 and
// so reads data input 3. Address 7 reads the same input, because bit 1 does not reach this slice.
// Each slice must have a multiplexer.
void opt_rom_fill_mif_content(const OPT_ROM_SLICE_VEC* group, MIF_CONTENT* content) {
  const OPT_ROM_POTENTIAL_CANDIDATE* main = (*group)[0];
  const long depth = main->get_depth();
  *content = MIF_CONTENT(static_cast<unsigned>(depth), static_cast<unsigned>(group->size()));
  for (long a = 0; a < depth; ++a) {
    for (size_t s = group->size(); s-- > 0;) {
      const OPT_ROM_POTENTIAL_CANDIDATE* slice = (*group)[s];
      long index = 0;
      for (int b = 0; b < main->get_address_width(); ++b) {
        const int t = slice->m_address_mapping_vec[b];
        // Mapped positions are distinct within a slice, so the additions never carry and act as
        // setting single bits.
        if (((a >> b) & 1) != 0 && t != -1) index += 1L << t;
      }
      if (index < 0) INFER_INTERNAL_ERROR("address_index >= 0");
      if (index >= depth) INFER_INTERNAL_ERROR("address_index < depth");
      const CDB_SGATE_ITERM* data = slice->get_mux()->get_port(CDB_OPER_PORT_DATA)->get_iterm(static_cast<int>(index));
      // Only constant data inputs have a value that can be stored; anything else at this point is
      // an internal error, not a 0.
      if (data == nullptr || !data->is_vcc_or_gnd()) INFER_INTERNAL_ERROR("iterm->is_vcc()");
      content->set(static_cast<unsigned>(a), static_cast<unsigned>(s), data->is_vcc());
    }
  }
}

bool opt_rom_write_mif_file(OPT_ROM_SLICE_VEC* group, CDB_SGATE_HIERARCHY* hierarchy, int count, int netlist_id,
                            std::string* file_name) {
  sutil_get_mif_directory_path(hierarchy);
  // The table must exist before the fill step below, which indexes it for each address bit of the
  // main slice.
  opt_rom_create_mapping_table(group);
  HDB_INSTANCE_NAME* instance_name = hierarchy != nullptr ? hierarchy->get_instance_name() : nullptr;
  if (instance_name == nullptr) INFER_INTERNAL_ERROR("instance_name != NULL");
  const std::string name = sutil_get_rtl_mif_file_name(instance_name->get_source_component_name(), count, netlist_id);
  MIF_CONTENT content;
  opt_rom_fill_mif_content(group, &content);
  std::string error;
  if (!mif_write_project_file(name, content, file_name, &error)) {
    infer_msg_debug("ROM MIF file %s not written: %s", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

// Handles the slices one by one but collects their registers in a single list, so the report and
// the marking cover the whole component at once. Slice j drives bit j of the port, matching bit j
// of the MIF words.
void opt_rom_move_outputs_to_component(BASEX_ELABORATE_INFO* elab, CMP_FACADE* facade, OPT_ROM_SLICE_VEC* group,
                                       bool from_registers, CDB_SGATE_COMPONENT* component, const char* port) {
  std::vector<CDB_SGATE_NODE*> dffs;
  for (size_t j = 0; j < group->size(); ++j) {
    OPT_ROM_POTENTIAL_CANDIDATE* slice = (*group)[j];
    CDB_SGATE_OTERM* old = from_registers ? slice->m_output_register_q : slice->m_output_oterm;
    // The loads leave the old output before it goes to the isolation step, which deals with gates
    // that have become orphaned.
    rtl_component_output_adopt_fanouts(elab, old, component, port, 1, static_cast<int>(j));
    if (old != nullptr) opt_isolate_orphaned_gates_and_record_dffs(old, &dffs);
  }
  opt_update_packed_registers_report(component, dffs, "ROM", facade);
  opt_mark_orphaned_dffs(dffs);
}

std::string opt_rom_component_path(CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                                   CDB_SGATE_HIERARCHY* hierarchy) {
  HDB_NAMESPACE* root = facade != nullptr && facade->get_namespace() != nullptr
                            ? facade->get_namespace()->get_rooted_at()
                            : nullptr;
  if (component->get_instance_name() != nullptr) return component->get_instance_name()->get_hierarchy_path(root);
  const std::string base = hierarchy != nullptr && hierarchy->get_instance_name() != nullptr
                               ? hierarchy->get_instance_name()->get_hierarchy_path(root)
                               : "";
  return base + "|" + component->get_name();
}

namespace {

// A missing name, location or text form just leaves the message without a position; it is still
// issued by the caller.
void attach_component_location(MSG_POST* msg, CDB_SGATE_COMPONENT* component) {
  const HDB_INSTANCE_NAME* name = component->get_instance_name();
  if (msg == nullptr || name == nullptr || name->get_location() == nullptr) return;
  const MSG_TEXT_LOCATION_SCHEMA* text = name->get_location()->cast_to_text();
  if (text == nullptr) return;
  msg->set_location(text, text->get_file(), "", name->get_unit_name_str());
}

}  // namespace

// With a list, ownership of the message passes to that list; without one it is posted and deleted
// here. The parameter lines are taken from the component, so its parameters must be set before
// this call.
void opt_rom_add_inferred_info(bool lpm_rom, CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                               CDB_SGATE_HIERARCHY* hierarchy, std::list<MSG_POST*>* msg_list) {
  const std::string path = opt_rom_component_path(component, facade, hierarchy);
  MSG_I* msg = lpm_rom ? MSG_INFER::I::LPM_ROM_INFERRED(path) : MSG_INFER::I::ORVSYNCRAM_ROM_INFERRED(path);
  if (msg == nullptr) return;
  attach_component_location(msg, component);
  opt_add_parameter_messages(msg, component);
  if (msg_list != nullptr) {
    msg_list->push_back(msg);
    return;
  }
  msg->post();
  delete msg;
}

void opt_rom_issue_changed_functionality_warning(CDB_SGATE_COMPONENT* component, CMP_FACADE* facade,
                                                 CDB_SGATE_HIERARCHY* hierarchy) {
  MSG_W* msg = MSG_INFER::W::ROM_FUNCTIONALITY_CHANGE_ORVSYNCRAM(opt_rom_component_path(component, facade, hierarchy));
  if (msg == nullptr) return;
  attach_component_location(msg, component);
  msg->post();
  delete msg;
}

// Assumes that the block type and file are final, because from add_node onwards the netlist is
// changed and nothing here undoes it. Parameters and inputs are set before the outputs move, and
// the info message comes last so that it can list the finished parameters.
CDB_SGATE_COMPONENT* opt_rom_create_orvsyncram(const OPT_ROM_CONVERSION_CONTEXT& context, OPT_ROM_SLICE_VEC* group,
                                               const char* block_type, const std::string& mif_file) {
  constexpr int COMPONENT_ORVSYNCRAM = 2;
  constexpr int COMPONENT_ORVSYNCRAM_2 = 7;
  OPT_ROM_POTENTIAL_CANDIDATE* main = (*group)[0];
  BASEX_ELABORATE_INFO* elab = context.elab;
  // The second kind is chosen only when the family lacks the first; a family with both gets the
  // first.
  const int type = context.family_info->has_sync_block_ram_2() && !context.family_info->has_sync_block_ram_1()
                       ? COMPONENT_ORVSYNCRAM_2
                       : COMPONENT_ORVSYNCRAM;
  CDB_SGATE_COMPONENT* component =
      rtl_create_component_instance(elab, context.facade, main->get_name_node(), type, false);
  context.netlist->add_node(component, true);
  if (!main->moved_output_registers())
    opt_rom_issue_changed_functionality_warning(component, context.facade, context.hierarchy);
  const int address_width = main->get_address_width();
  rtl_set_component_string_parameter(component, elab, "OPERATION_MODE", "ROM");
  rtl_set_component_int_parameter(component, elab, "WIDTH_A", static_cast<long long>(group->size()));
  rtl_set_component_int_parameter(component, elab, "WIDTHAD_A", address_width);
  // The word count is the full power of two of the address width: 5 address bits give 32 words.
  rtl_set_component_int_parameter(component, elab, "NUMWORDS_A", 1LL << address_width);
  rtl_set_component_string_parameter(component, elab, "OUTDATA_REG_A",
                                     main->has_output_register() ? "CLOCK1" : "UNREGISTERED");
  rtl_set_component_string_parameter(component, elab, "RAM_BLOCK_TYPE", block_type);
  rtl_set_component_string_parameter(component, elab, "INIT_FILE", mif_file);
  const std::vector<CDB_SGATE_ITERM*>& address = *main->m_actual_address_iterm_vec;
  // Connects what drives each address input, not the gate that owns it. Where that gate is the
  // address register, the component takes the signal ahead of it and registers it itself on
  // clock0, so no second cycle of delay is added.
  for (size_t k = 0; k < address.size(); ++k)
    rtl_connect_iterm_source_to_component(elab, address[k], component, "address_a", 1, 1, static_cast<int>(k));
  rtl_connect_iterm_source_to_component(elab, main->m_address_register_signals.m_clock, component, "clock0", 0, 0, 0);
  rtl_connect_iterm_source_to_component(elab, main->m_output_register_signals.m_clock, component, "clock1", 0, 0, 0);
  rtl_connect_iterm_source_to_component(elab, main->m_address_register_signals.m_clock_enable, component, "clocken0",
                                        0, 0, 0);
  rtl_connect_iterm_source_to_component(elab, main->m_output_register_signals.m_clock_enable, component, "clocken1",
                                        0, 0, 0);
  // Moved registers still hold the old outputs, so their loads are taken from the register outputs
  // too, although OUTDATA_REG_A above depends on has_output_register alone.
  const bool from_registers = main->has_output_register() || main->moved_output_registers();
  opt_rom_move_outputs_to_component(elab, context.facade, group, from_registers, component, "q_a");
  opt_rom_add_inferred_info(false, component, context.facade, context.hierarchy, context.messages);
  return component;
}

// For code 5 the caller's own pointer is returned, so that text must live as long as the result is
// used; the other codes return literals.
const char* opt_rom_block_type_text(int code, const char* lutram_text) {
  switch (code) {
    case 0: return "AUTO";
    case 1: return "VASK";
    case 2: return "DROBE";
    case 3: return "KORBAN";
    case 5: return lutram_text;
    case 6: return "FENNIK";
    case 7: return "JASPEK";
    case 8: return "HOLMET";
    case 9: return "GARLO";
    default: INFER_INTERNAL_ERROR("unrecognized ram block type");
  }
  return "";
}
