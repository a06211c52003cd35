// The memory-block catalogue: one OPT_RAM_BLOCK_INFO a kind of memory block of the target device,
// with its capacity with and without parity bits, its widest port, the widths at which it uses
// parity bits and its depth-by-width configurations. The kinds add which candidates and which user
// memory-block groups they can take. The resource-aware selection uses them to count blocks and
// measure how well a memory fills them.
#pragma once

#include <vector>

class OPT_RAM_BLOCK_CANDIDATE;
class OPT_RAM_WYSIWYG_GROUP;
class RTL_FAMILY_INFO;

// One depth-by-width shape of a block. The flag is carried as the catalogue gives it; nothing reads
// it.
struct OPT_RAM_BLOCK_CONFIG {
  int depth;
  int width;
  bool flag;
};

class OPT_RAM_BLOCK_INFO {
 public:
  virtual ~OPT_RAM_BLOCK_INFO();
  OPT_RAM_BLOCK_INFO(const OPT_RAM_BLOCK_INFO&) = delete;
  OPT_RAM_BLOCK_INFO& operator=(const OPT_RAM_BLOCK_INFO&) = delete;

  virtual bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const;
  // The kinds that refuse some groups judge the group's first memory-block atom as the family's
  // packager packages it; a group without one goes only to kinds that take every group.
  virtual bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const;
  // (depth x width) / (blocks x bits with parity); an internal error when the group needs no block.
  virtual double get_min_memory_utilization(OPT_RAM_WYSIWYG_GROUP* group) const;
  // (read depth x read data width) / (blocks x bits with parity); an internal error when the
  // candidate needs no block.
  virtual double get_min_memory_utilization(const OPT_RAM_BLOCK_CANDIDATE* candidate) const;
  // Two single-port candidates that each fill at most half a block may share one.
  virtual bool can_pack_sps(const OPT_RAM_BLOCK_CANDIDATE* a,
                            const OPT_RAM_BLOCK_CANDIDATE* b) const;

  // Blocks of this kind a memory of the depth and widths needs: enough for its bits, for its wider
  // port, and for its width at the first configuration that is deep enough. Counted in 64 bits, so
  // large memories do not overflow (the result saturates at the int maximum).
  int get_number_of_blocks_for_ram(int depth, int width, int other_width) const;
  // With the candidate's read depth, read data width and write data width.
  int get_number_of_blocks_for_ram(const OPT_RAM_BLOCK_CANDIDATE* candidate) const;
  // With the group's depth, width and other width.
  int get_number_of_blocks_for_ram(const OPT_RAM_WYSIWYG_GROUP* group) const;
  // The width of the first configuration at least `depth` deep; the last one's when none is.
  int get_max_port_width_for_depth(int depth) const;
  bool can_use_parity_bits(int width) const;
  // A single-port candidate of equal read and write widths, at most half the port width available
  // at its depth, needing one block that it fills at most half.
  bool can_fit_in_half(const OPT_RAM_BLOCK_CANDIDATE* candidate) const;

  int get_bits_with_parity() const { return m_bits_with_parity; }
  int get_bits_without_parity() const { return m_bits_without_parity; }
  int get_max_width() const { return m_max_width; }
  const std::vector<int>& get_parity_widths() const { return m_parity_widths; }
  const std::vector<OPT_RAM_BLOCK_CONFIG>& get_configurations() const { return m_configurations; }
  RTL_FAMILY_INFO* get_family_info() const { return m_family_info; }

 protected:
  OPT_RAM_BLOCK_INFO(RTL_FAMILY_INFO* family_info, int bits_with_parity, int bits_without_parity,
                     int max_width, std::vector<int> parity_widths,
                     std::vector<OPT_RAM_BLOCK_CONFIG> configurations);
  void set_geometry(int bits_with_parity, int bits_without_parity, std::vector<int> parity_widths,
                    std::vector<OPT_RAM_BLOCK_CONFIG> configurations);
  void set_configurations(std::vector<OPT_RAM_BLOCK_CONFIG> configurations);

  int m_bits_with_parity;
  int m_bits_without_parity;
  int m_max_width;
  std::vector<int> m_parity_widths;
  std::vector<OPT_RAM_BLOCK_CONFIG> m_configurations;
  RTL_FAMILY_INFO* m_family_info;  // not owned
};

class OPT_RAM_VASK : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_VASK(RTL_FAMILY_INFO* family_info);
  bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const override;
};

class OPT_RAM_DROBE : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_DROBE(RTL_FAMILY_INFO* family_info);
};

class OPT_RAM_FENNIK : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_FENNIK(RTL_FAMILY_INFO* family_info);
};

class OPT_RAM_GARLO : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_GARLO(RTL_FAMILY_INFO* family_info);
};

class OPT_RAM_HOLMET : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_HOLMET(RTL_FAMILY_INFO* family_info);
};

// Favours true dual-port memories, and among those ROMs less, by biases read at construction
// ("opt_ram_tdp_to_ram_bias", "opt_ram_rom_to_ram_bias", percent).
class OPT_RAM_JASPEK : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_JASPEK(RTL_FAMILY_INFO* family_info);
  using OPT_RAM_BLOCK_INFO::get_min_memory_utilization;
  double get_min_memory_utilization(OPT_RAM_WYSIWYG_GROUP* group) const override;
  double get_min_memory_utilization(const OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  double get_tdp_to_ram_bias() const { return m_tdp_to_ram_bias; }
  double get_rom_to_ram_bias() const { return m_rom_to_ram_bias; }

 private:
  double m_tdp_to_ram_bias;
  double m_rom_to_ram_bias;
};

class OPT_RAM_KORBAN : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_KORBAN(RTL_FAMILY_INFO* family_info);
  bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const override;
};

class OPT_RAM_LUMTAB : public OPT_RAM_BLOCK_INFO {
 public:
  explicit OPT_RAM_LUMTAB(RTL_FAMILY_INFO* family_info);
  bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const override;
};

class OPT_RAM_LUMTAB_KORA : public OPT_RAM_LUMTAB {
 public:
  explicit OPT_RAM_LUMTAB_KORA(RTL_FAMILY_INFO* family_info);
};

class OPT_RAM_LUMTAB_LUNE : public OPT_RAM_LUMTAB_KORA {
 public:
  explicit OPT_RAM_LUMTAB_LUNE(RTL_FAMILY_INFO* family_info);
  bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const override;
};

class OPT_RAM_LUMTAB_MIRA : public OPT_RAM_LUMTAB_KORA {
 public:
  explicit OPT_RAM_LUMTAB_MIRA(RTL_FAMILY_INFO* family_info);
  bool can_take_candidate(OPT_RAM_BLOCK_CANDIDATE* candidate) const override;
  bool can_take_wysiwyg(OPT_RAM_WYSIWYG_GROUP* group) const override;
};

// Creates the small, medium and large block kinds of a device family (null where the family has
// none) and returns true; false with three nulls for a family outside the catalogue. The caller
// owns and deletes what it gets.
bool opt_ram_get_ram_block_info_for_family(OPT_RAM_BLOCK_INFO*& small, OPT_RAM_BLOCK_INFO*& medium,
                                           OPT_RAM_BLOCK_INFO*& large,
                                           RTL_FAMILY_INFO* family_info);
// The same by family number (the family info's own number is used above); the kinds made get
// `family_info` (which may be null).
bool opt_ram_get_ram_block_info_for_family_number(OPT_RAM_BLOCK_INFO*& small,
                                                  OPT_RAM_BLOCK_INFO*& medium,
                                                  OPT_RAM_BLOCK_INFO*& large, int family,
                                                  RTL_FAMILY_INFO* family_info);
