// Per-instance options by option number. An option set on an instance name applies to that name and,
// read with inheritance, to every name below it unless a nearer name sets the same option.
#pragma once

#include <cstdint>
#include <string>

#include "hdb_sgate_instance_name.h"

// Enumerated option values (16 bits).
using ACF_ENUM_VALUE_ENUM = int16_t;

// Option numbers the synthesis side reads.
enum HDB_OPTION_NUMBER : int {
  HDB_OPTION_IO_INPUT = 200,
  HDB_OPTION_IO_OUTPUT = 201,
  HDB_OPTION_RAM_PASS_THROUGH = 385,
  HDB_OPTION_ROM_INFERENCE = 459,
  HDB_OPTION_SHIFT_REGISTER_RECOGNITION = 462,
  HDB_OPTION_SHIFT_REGISTER_ACROSS_HIERARCHIES = 463,
  HDB_OPTION_USER_ROM = 501,
  HDB_OPTION_ALLOW_ANY_SIZE = 502,
  HDB_OPTION_ALLOW_CLEARS = 563,
  HDB_OPTION_RAMSTYLE = 579,
  HDB_OPTION_BLACKBOX = 1207,
};

// Ramstyle values.
enum : ACF_ENUM_VALUE_ENUM {
  ACF_RAMSTYLE_AUTO = 52,
  ACF_RAMSTYLE_LOGIC = 110,
  ACF_RAMSTYLE_VASK = 111,
  ACF_RAMSTYLE_DROBE = 112,
  ACF_RAMSTYLE_FENNIK = 113,
  ACF_RAMSTYLE_GARLO = 114,
  ACF_RAMSTYLE_HOLMET = 115,
  ACF_RAMSTYLE_JASPEK = 116,
  ACF_RAMSTYLE_LUMTAB = 117,
  ACF_RAMSTYLE_KORBAN = 118,
};

// One option's value: an integer (also booleans 0/1 and enumerated values) and, for text
// options, the text.
class HDB_SGATE_OPTION {
 public:
  HDB_SGATE_OPTION() = default;
  HDB_SGATE_OPTION(int option, int value, std::string text = "")
      : m_option(option), m_value(value), m_text(std::move(text)) {}
  int get_option() const { return m_option; }
  int get_value() const { return m_value; }
  bool get_bool_value() const { return m_value != 0; }
  ACF_ENUM_VALUE_ENUM get_enum_value() const { return static_cast<ACF_ENUM_VALUE_ENUM>(m_value); }
  const std::string& get_text() const { return m_text; }

 private:
  int m_option = 0;
  int m_value = 0;
  std::string m_text;
};

// The option in force on `name`: its own, or with `inherit` the nearest enclosing instance's; null
// when none sets it (or `name` is null).
const HDB_SGATE_OPTION* get_single_option(const HDB_INSTANCE_NAME* name, int option, bool inherit = true);
void hdb_set_option(HDB_INSTANCE_NAME* name, int option, int value, const std::string& text = "");
void hdb_clear_option(HDB_INSTANCE_NAME* name, int option);
