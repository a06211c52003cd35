// The host's A2C interface: present only in a compile that carries atom-to-cell directives
// (a rapid recompile of such a design). The stand-in keeps no data in it; passes only ask whether
// the instance exists. Switched off between tests.
#pragma once

class A2C_INTERFACE {
 public:
  // The instance, or null when the compile has none.
  static A2C_INTERFACE* get_instance();
  // Host and test control: makes the instance exist or not.
  static void set_present(bool on);
};
