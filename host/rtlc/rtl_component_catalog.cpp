/*
 * Holds the fixed table of memory components that the builder checks names against. A lookup by
 * type number returns a pointer to a static record, and the has_ methods then search that record's
 * lists. The records are built on first use and live until the program ends, so callers may keep
 * the pointer and must not free it.
 */
#include "rtl_component_catalog.h"

#include <algorithm>

namespace {

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// Types 2 and 7 accept the same names; they need separate records because the builder passes the
// record's type on to the component, which must get the number that was asked for.
const RTL_COMPONENT_KIND& syncram(int type) {
  static const std::vector<std::string> params = {
      "OPERATION_MODE", "WIDTH_A", "WIDTH_B", "WIDTHAD_A", "WIDTHAD_B", "NUMWORDS_A", "NUMWORDS_B",
      "WIDTHAD2_A", "WIDTHAD2_B", "MAXIMUM_DEPTH", "WIDTH_BYTEENA_A", "WIDTH_BYTEENA_B", "BYTE_SIZE",
      "READ_DURING_WRITE_MODE_PORT_A", "READ_DURING_WRITE_MODE_PORT_B", "READ_DURING_WRITE_MODE_MIXED_PORTS",
      "OUTDATA_REG_A", "OUTDATA_REG_B", "ADDRESS_ACLR_A", "ADDRESS_ACLR_B", "OUTDATA_ACLR_A", "OUTDATA_ACLR_B",
      "ADDRESS_REG_B", "INDATA_REG_B", "WRCONTROL_WRADDRESS_REG_B", "BYTEENA_REG_B", "RDCONTROL_REG_B",
      "INDATA_ACLR_A", "WRCONTROL_ACLR_A", "RAM_BLOCK_TYPE", "INIT_FILE", "INIT_FILE_LAYOUT",
      "power_up_uninitialized", "ENABLE_FORCE_TO_ZERO"};
  static const std::vector<std::string> inputs = {
      "wren_a", "wren_b", "data_a", "data_b", "rden_a", "rden_b", "byteena_a", "byteena_b", "address_a",
      "address_b", "address2_a", "address2_b", "clock0", "clock1", "clocken0", "clocken1", "aclr0", "aclr1",
      "addressstall_a", "addressstall_b"};
  static const RTL_COMPONENT_KIND k2{2, "orvsyncram", params, inputs, {"q_a", "q_b"}};
  static const RTL_COMPONENT_KIND k7{7, "orvsyncram", params, inputs, {"q_a", "q_b"}};
  return type == 7 ? k7 : k2;
}

}  // namespace

// The search is linear and case-sensitive: wren_a is found among the orvsyncram inputs, WREN_A is
// not.
bool RTL_COMPONENT_KIND::has_parameter(const std::string& p) const { return contains(parameters, p); }
bool RTL_COMPONENT_KIND::has_input(const std::string& p) const { return contains(inputs, p); }
bool RTL_COMPONENT_KIND::has_output(const std::string& p) const { return contains(outputs, p); }

const RTL_COMPONENT_KIND* rtl_get_component_kind(int type) {
  // Parameter names do not carry over between kinds: the initial contents are named by LPM_FILE
  // here but by INIT_FILE on orvsyncram.
  static const RTL_COMPONENT_KIND dpram{
      3,
      "orvdpram",
      {"WIDTH", "WIDTHAD", "NUMWORDS", "MAXIMUM_DEPTH", "WRADDRESS_REG", "WRADDRESS_ACLR", "WRCONTROL_REG",
       "WRCONTROL_ACLR", "RDADDRESS_REG", "RDADDRESS_ACLR", "RDCONTROL_REG", "RDCONTROL_ACLR", "INDATA_REG",
       "INDATA_ACLR", "OUTDATA_REG", "OUTDATA_ACLR", "LPM_FILE", "RAM_BLOCK_TYPE", "ENABLE_FORCE_TO_ZERO"},
      {"data", "rdaddress", "wraddress", "wren", "inclock", "inclocken", "outclock", "outclocken", "aclr"},
      {"q"}};
  // Width, address width and word count need the LPM_ prefix here, so plain WIDTH is refused.
  // There is no clear or clock enable input, so asking for one is an internal error in the
  // builder.
  static const RTL_COMPONENT_KIND rom{4,
                                      "lpm_rom",
                                      {"LPM_WIDTH", "LPM_WIDTHAD", "LPM_NUMWORDS", "LPM_ADDRESS_CONTROL",
                                       "LPM_OUTDATA", "LPM_FILE"},
                                      {"address", "inclock", "outclock"},
                                      {"q"}};
  static const RTL_COMPONENT_KIND taps{5,
                                       "orvshift_taps",
                                       {"NUMBER_OF_TAPS", "TAP_DISTANCE", "WIDTH", "POWER_UP_STATE",
                                        "RAM_BLOCK_TYPE", "power_up_uninitialized"},
                                       {"clock", "clken", "aclr", "shiftin"},
                                       {"taps"}};
  switch (type) {
    case 2:
    case 7:
      return &syncram(type);
    case 3:
      return &dpram;
    case 4:
      return &rom;
    case 5:
      return &taps;
    default:
      // The builder turns this null into an internal error; other callers must test for it.
      return nullptr;
  }
}
