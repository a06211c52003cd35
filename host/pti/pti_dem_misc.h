// Saved pin rotations: per LUT input terminal, the physical input port its logical input uses.
// The store is process-wide, keyed by the terminal's atom id, port type and port index.
#pragma once

class CDB_ATOM_ITERM;

class PTI_DEM_MISC {
 public:
  static constexpr int NO_PORT = 29241;
  // The saved physical port of the terminal, NO_PORT when none is saved.
  static int get_saved_pin_rotation(const CDB_ATOM_ITERM* iterm);
  static void save_pin_rotation(const CDB_ATOM_ITERM* iterm, int port_type);
  // The physical port the terminal uses in a family: the saved rotation, else its own port type.
  static int get_rotated_lut_input(const CDB_ATOM_ITERM* iterm, int family);
  static void forget(const CDB_ATOM_ITERM* iterm);
  static void clear();
};
