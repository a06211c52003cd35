// Global location ids of a die. A placement gid (top bit clear) names one block of a grid cell:
// gid = (y * nx + x) * 64 + slot, where slot is a BLE slot of a LAB (0..59), a pad of an I/O cell
// (0..3) or the block of a DSP or memory cell (0). A routing gid (top bit set) names a routing
// element: gid = 0x80000000 | ((y * nx + x) * 16 + k), k 0..7 the cell's wires, k 8..15 the
// routing-register slots on those wires (LAB, DSP and memory cells only).
#pragma once

#include <cstdint>
#include <string>

class FITCC_DEVICE;

#include "cdb_atom_types.h"  // DEV_ILLEGAL_GLOBAL_ID
constexpr uint32_t DYGR_ROUTE_GID_BIT = 0x80000000u;
constexpr int DYGR_SLOTS_PER_CELL = 64;
constexpr int DYGR_ROUTE_ELEMENTS_PER_CELL = 16;
constexpr int DYGR_WIRES_PER_CELL = 8;

enum DYGR_ELEMENT_ENUM : int {
  DYGR_ELEMENT_NONE = 0,
  DYGR_ELEMENT_LUT_POSITION = 1,   // a LUT position of a LAB (fragment 0 or 3)
  DYGR_ELEMENT_REG_POSITION = 2,   // a register position of a LAB (fragments 1, 2, 4, 5)
  DYGR_ELEMENT_IO_PAD = 3,
  DYGR_ELEMENT_DSP_BLOCK = 4,
  DYGR_ELEMENT_RAM_BLOCK = 5,
  DYGR_ELEMENT_ROUTE_WIRE = 6,
  DYGR_ELEMENT_ROUTE_REGISTER = 7,
};

// One placement block: cell coordinates, slot and kind. Invalid ids give x = y = -1, kind NONE.
struct DYGR_PLACE_BLOCK {
  int16_t x = -1, y = -1;
  int16_t slot = -1;
  DYGR_ELEMENT_ENUM element = DYGR_ELEMENT_NONE;
  DYGR_ELEMENT_ENUM get_element_enum() const { return element; }
  bool is_valid() const { return element != DYGR_ELEMENT_NONE; }
};

class DYGR_PLACE_INFO {
 public:
  explicit DYGR_PLACE_INFO(const FITCC_DEVICE* dev) : m_dev(dev) {}
  // The gid of a block; DEV_ILLEGAL_GLOBAL_ID for a cell or slot the device does not have.
  uint32_t get_global_id(int die, int x, int y, int slot) const;
  // The block of a gid (its top bit is ignored).
  DYGR_PLACE_BLOCK get_place_block(uint32_t gid) const;

 private:
  const FITCC_DEVICE* m_dev;
};

struct DYGR_ROUTE_ELEMENT {
  int16_t x = -1, y = -1;
  int16_t index = -1;  // 0..15 within the cell
  DYGR_ELEMENT_ENUM element = DYGR_ELEMENT_NONE;
  DYGR_ELEMENT_ENUM get_element_enum() const { return element; }
  bool is_valid() const { return element != DYGR_ELEMENT_NONE; }
};

class DYGR_ROUTE_INFO {
 public:
  explicit DYGR_ROUTE_INFO(const FITCC_DEVICE* dev) : m_dev(dev) {}
  // The routing gid of wire or register k (0..15) of a cell; DEV_ILLEGAL_GLOBAL_ID when absent.
  uint32_t get_route_gid(int x, int y, int k) const;
  // The routing-register gid on wire w (0..7) of a cell.
  uint32_t get_register_gid(int x, int y, int w) const { return get_route_gid(x, y, DYGR_WIRES_PER_CELL + w); }
  DYGR_ROUTE_ELEMENT get_route_element(uint32_t gid) const;

 private:
  const FITCC_DEVICE* m_dev;
};

class DYGR_DIE_INFO {
 public:
  explicit DYGR_DIE_INFO(const FITCC_DEVICE* dev) : m_place(dev), m_route(dev) {}
  const DYGR_PLACE_INFO* get_place_info() const { return &m_place; }
  const DYGR_ROUTE_INFO* get_route_info() const { return &m_route; }
  // "X<x>_Y<y>_N<slot>" for a placement gid, "R<k>_X<x>_Y<y>" for a routing gid, "" when invalid.
  std::string get_user_string(uint32_t gid) const;

 private:
  DYGR_PLACE_INFO m_place;
  DYGR_ROUTE_INFO m_route;
};
