/*
 * Packs placement and routing positions into 32-bit global ids and unpacks them again. Both id
 * spaces number the cells row by row as y * nx + x and give each cell a fixed block of ids;
 * DYGR_ROUTE_GID_BIT marks the routing ones. Encoders answer a bad position with
 * DEV_ILLEGAL_GLOBAL_ID, and decoders answer a bad id with a default-constructed result. Encoder
 * and decoder must change together, as they share the same layout.
 */
#include "dygr_die_info.h"

#include "fitcc_device.h"
#include "msg_format.h"

uint32_t DYGR_PLACE_INFO::get_global_id(int die, int x, int y, int slot) const {
  if (die != 0 || !m_dev->is_inside(x, y) || slot < 0 || slot >= m_dev->get_slot_count(x, y))
    return DEV_ILLEGAL_GLOBAL_ID;
  // Each cell takes DYGR_SLOTS_PER_CELL ids whatever it holds, so the cell can be recovered by
  // division. In a grid 122 wide, cell (3, 2) is number 2 * 122 + 3 = 247.
  return (static_cast<uint32_t>(y) * m_dev->get_nx() + static_cast<uint32_t>(x)) * DYGR_SLOTS_PER_CELL +
         static_cast<uint32_t>(slot);
}

DYGR_PLACE_BLOCK DYGR_PLACE_INFO::get_place_block(uint32_t gid) const {
  DYGR_PLACE_BLOCK b;
  // The routing bit is dropped without a test, so a caller holding either sort of id must look at
  // the bit first, as get_user_string does.
  gid &= ~DYGR_ROUTE_GID_BIT;
  const uint32_t cell = gid / DYGR_SLOTS_PER_CELL;
  const int slot = static_cast<int>(gid % DYGR_SLOTS_PER_CELL);
  const uint32_t cells = static_cast<uint32_t>(m_dev->get_nx()) * static_cast<uint32_t>(m_dev->get_ny());
  if (cell >= cells) return b;
  const int x = static_cast<int>(cell % m_dev->get_nx()), y = static_cast<int>(cell / m_dev->get_nx());
  // The fixed block leaves gaps in cells with few slots: an I/O cell uses slots 0 to 3, and a
  // higher slot number there names nothing.
  if (slot >= m_dev->get_slot_count(x, y)) return b;
  b.x = static_cast<int16_t>(x);
  b.y = static_cast<int16_t>(y);
  b.slot = static_cast<int16_t>(slot);
  switch (m_dev->get_cell_kind(x, y)) {
    case DEV_CELL_KIND::LAB:
      // LAB slots run in threes, a LUT position followed by two register positions: slot 6 is a
      // LUT, slots 7 and 8 are registers.
      b.element = (slot % 3 == 0) ? DYGR_ELEMENT_LUT_POSITION : DYGR_ELEMENT_REG_POSITION;
      break;
    case DEV_CELL_KIND::IO:
      b.element = DYGR_ELEMENT_IO_PAD;
      break;
    case DEV_CELL_KIND::DSP:
      b.element = DYGR_ELEMENT_DSP_BLOCK;
      break;
    case DEV_CELL_KIND::MEM:
      b.element = DYGR_ELEMENT_RAM_BLOCK;
      break;
    default:
      break;
  }
  return b;
}

namespace {
// I/O cells and the corners carry no routing elements; encoder and decoder both ask here, so they
// agree on which cells count.
bool has_routing(const FITCC_DEVICE* dev, int x, int y) {
  DEV_CELL_KIND k = dev->get_cell_kind(x, y);
  return k == DEV_CELL_KIND::LAB || k == DEV_CELL_KIND::DSP || k == DEV_CELL_KIND::MEM;
}
}  // namespace

uint32_t DYGR_ROUTE_INFO::get_route_gid(int x, int y, int k) const {
  if (!has_routing(m_dev, x, y) || k < 0 || k >= DYGR_ROUTE_ELEMENTS_PER_CELL) return DEV_ILLEGAL_GLOBAL_ID;
  return DYGR_ROUTE_GID_BIT |
         ((static_cast<uint32_t>(y) * m_dev->get_nx() + static_cast<uint32_t>(x)) * DYGR_ROUTE_ELEMENTS_PER_CELL +
          static_cast<uint32_t>(k));
}

DYGR_ROUTE_ELEMENT DYGR_ROUTE_INFO::get_route_element(uint32_t gid) const {
  DYGR_ROUTE_ELEMENT e;
  if (gid == DEV_ILLEGAL_GLOBAL_ID || !(gid & DYGR_ROUTE_GID_BIT)) return e;
  const uint32_t raw = gid & ~DYGR_ROUTE_GID_BIT;
  const uint32_t cell = raw / DYGR_ROUTE_ELEMENTS_PER_CELL;
  const uint32_t cells = static_cast<uint32_t>(m_dev->get_nx()) * static_cast<uint32_t>(m_dev->get_ny());
  if (cell >= cells) return e;
  const int x = static_cast<int>(cell % m_dev->get_nx()), y = static_cast<int>(cell / m_dev->get_nx());
  // Cell numbers also cover the I/O ring, so an id can be in range and still point at a cell for
  // which get_route_gid gives out none.
  if (!has_routing(m_dev, x, y)) return e;
  e.x = static_cast<int16_t>(x);
  e.y = static_cast<int16_t>(y);
  e.index = static_cast<int16_t>(raw % DYGR_ROUTE_ELEMENTS_PER_CELL);
  // Within a cell the wires come first and the registers after them; is_tarv_gid depends on this
  // split.
  e.element = e.index < DYGR_WIRES_PER_CELL ? DYGR_ELEMENT_ROUTE_WIRE : DYGR_ELEMENT_ROUTE_REGISTER;
  return e;
}

// Element 5 of cell (3, 2) prints as "R5_X3_Y2" and place slot 5 there as "X3_Y2_N5"; an id that
// does not decode gives an empty string.
std::string DYGR_DIE_INFO::get_user_string(uint32_t gid) const {
  if (gid == DEV_ILLEGAL_GLOBAL_ID) return "";
  if (gid & DYGR_ROUTE_GID_BIT) {
    DYGR_ROUTE_ELEMENT e = m_route.get_route_element(gid);
    return e.is_valid() ? msg_format("R%d_X%d_Y%d", e.index, e.x, e.y) : "";
  }
  DYGR_PLACE_BLOCK b = m_place.get_place_block(gid);
  return b.is_valid() ? msg_format("X%d_Y%d_N%d", b.x, b.y, b.slot) : "";
}
