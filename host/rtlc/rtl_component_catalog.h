// The memory components the synthesis builder can make, with the parameter names and input and
// output port names each accepts. Names are matched exactly (parameter names as the component
// defines them, including the lower-case "power_up_uninitialized").
#pragma once

#include <string>
#include <vector>

struct RTL_COMPONENT_KIND {
  int type = 0;
  const char* name = "";
  std::vector<std::string> parameters;
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  bool has_parameter(const std::string& p) const;
  bool has_input(const std::string& p) const;
  bool has_output(const std::string& p) const;
};

// Types 2 and 7 orvsyncram, 3 orvdpram, 4 lpm_rom, 5 orvshift_taps; null for any other type.
const RTL_COMPONENT_KIND* rtl_get_component_kind(int type);
