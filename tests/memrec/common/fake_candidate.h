// A memory candidate for tests: its geometry and kind tests are plain fields; conversion and
// deletion are written to a shared log.
#pragma once

#include <string>
#include <vector>

#include "infer_ram_block_candidate.h"

// Stands in for a real RAM candidate where a test needs an OPT_RAM_BLOCK_CANDIDATE. The test fills
// a shape, passes it to FAKE_CANDIDATE with a name and a log, and the overrides answer from the
// stored copy. Conversion, destruction and RAM gate lookups append a line to the log, so a test
// can check that they happened and in which order. MINIMAL_CANDIDATE takes no settings, answers
// with constants and logs nothing.
struct FAKE_CANDIDATE_SHAPE {
  int read_depth = 16;
  int write_depth = 16;
  int read_width = 8;
  int write_width = 8;
  bool true_dual_port = false;
  bool rom = false;
  bool mixed_width = false;
  bool rdw_dont_care = true;
  bool mif = false;
  bool single_port = false;
  const CDB_SGATE_SYNCHRONOUS_RAM* ram = nullptr;  // the RAM gate it holds
};

class FAKE_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  FAKE_CANDIDATE(std::string name, std::vector<std::string>* log, FAKE_CANDIDATE_SHAPE shape = {})
      : OPT_RAM_BLOCK_CANDIDATE(nullptr, nullptr, nullptr, nullptr, nullptr),
        m_name(std::move(name)),
        m_log(log),
        m_shape(shape) {}
  // Destruction writes to the log too, so the vector must outlive the candidate. A null log turns
  // logging off.
  ~FAKE_CANDIDATE() override {
    if (m_log) m_log->push_back("delete " + m_name);
  }

  // Fixed at 4, which fits the default depth of 16. A shape with another depth still reports 4.
  int get_address_width() const override { return 4; }
  int get_data_width() const override { return m_shape.read_width; }
  int get_ram_depth() const override { return m_shape.read_depth; }
  int get_actual_depth() const override { return m_shape.read_depth; }
  const char* get_string_name() const override { return m_name.c_str(); }
  void convert_to_component() override {
    if (m_log) m_log->push_back("convert " + m_name);
  }
  // Size is counted on the read side alone: the default shape gives 16 * 8 = 128 bits, whatever
  // the write fields say.
  int get_n_bits() const override { return m_shape.read_depth * m_shape.read_width; }
  std::string get_hier_name() const override { return m_name; }
  int get_read_data_width() const override { return m_shape.read_width; }
  int get_write_data_width() const override { return m_shape.write_width; }
  int get_ram_read_depth() const override { return m_shape.read_depth; }
  int get_ram_write_depth() const override { return m_shape.write_depth; }
  int get_n_regs_in_netlist() const override { return get_n_bits(); }
  int get_n_blocks_used(int, int) const override { return 1; }
  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;
  // Own utilisation: bits over the given block bits, one block.
  double get_min_memory_utilization(int block_bits, int, int& blocks,
                                    int& registers) const override {
    blocks = 1;
    registers = get_n_bits();
    // The cast keeps the fraction: 128 bits over 512 give 0.25, where integer division would give
    // 0. The result is not capped at 1.
    return static_cast<double>(get_n_bits()) / block_bits;
  }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE*) const override {
    return false;
  }
  bool is_true_dual_port() const override { return m_shape.true_dual_port; }
  bool is_mixed_width() const override { return m_shape.mixed_width; }
  bool is_read_during_write_dont_care() const override { return m_shape.rdw_dont_care; }
  bool has_mif() const override { return m_shape.mif; }
  bool is_rom() const override { return m_shape.rom; }
  bool is_single_port() const override { return m_shape.single_port; }
  bool has_ram_node(const CDB_SGATE_SYNCHRONOUS_RAM* ram) const override {
    // Logged before the comparison, so lookups that find nothing leave a line as well.
    if (m_log) m_log->push_back("has_ram_node " + m_name);
    // The null test is needed because a shape without a RAM gate also holds null, and two nulls
    // would otherwise count as a match.
    return ram != nullptr && ram == m_shape.ram;
  }

 private:
  std::string m_name;
  std::vector<std::string>* m_log;
  FAKE_CANDIDATE_SHAPE m_shape;
};

// A candidate that overrides only what the protocol leaves abstract.
class MINIMAL_CANDIDATE : public OPT_RAM_BLOCK_CANDIDATE {
 public:
  MINIMAL_CANDIDATE() : OPT_RAM_BLOCK_CANDIDATE(nullptr, nullptr, nullptr, nullptr, nullptr) {}
  // The constants agree with one another: 5 address bits reach 32 words, and 32 words of 4 bits
  // make the 128 used for bits and registers.
  int get_address_width() const override { return 5; }
  int get_data_width() const override { return 4; }
  int get_ram_depth() const override { return 32; }
  int get_actual_depth() const override { return 32; }
  const char* get_string_name() const override { return "minimal"; }
  void convert_to_component() override {}
  int get_n_bits() const override { return 128; }
  std::string get_hier_name() const override { return "minimal"; }
  int get_n_regs_in_netlist() const override { return 128; }
  int get_n_blocks_used(int, int) const override { return 1; }
  using OPT_RAM_BLOCK_CANDIDATE::get_min_memory_utilization;
  double get_min_memory_utilization(int block_bits, int, int& blocks,
                                    int& registers) const override {
    blocks = 1;
    registers = 128;
    return 128.0 / block_bits;
  }
  bool is_more_timing_critical_than_other(const OPT_RAM_BLOCK_CANDIDATE*) const override {
    return false;
  }
};
