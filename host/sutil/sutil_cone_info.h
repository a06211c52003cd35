// Cone information of one gate output for the shift-register heuristics: whether the logic within
// two gate levels in front of the output's gate (its fan-in) or behind the output (its fan-out) is
// complicated, so that a shift register ending or starting there would meet its timing badly.
//
// The stand-in's rule (a structural rule; the host's own cone analysis is richer): counting the
// combinational gates (buffers not counted, passed through) reached within two levels, the cone is
// complicated when it holds more than SUTIL_CONE_INFO::MAX_SIMPLE_GATES gates or one gate with more
// than SUTIL_CONE_INFO::MAX_SIMPLE_INPUTS inputs. Registers, pins and memories end the walk. Tests
// may fix the answer per output with sutil_cone_info_script.
#pragma once

class CDB_SGATE_OTERM;

class SUTIL_CONE_INFO {
 public:
  static constexpr int MAX_SIMPLE_GATES = 4;
  static constexpr int MAX_SIMPLE_INPUTS = 4;

  explicit SUTIL_CONE_INFO(const CDB_SGATE_OTERM* oterm) : m_oterm(oterm) {}
  // The fan-in of the output's gate: the gates feeding its inputs, two levels back.
  bool has_complicated_two_level_fanin() const;
  // The loads of the output, two levels forward.
  bool has_complicated_two_level_fanout() const;

 private:
  const CDB_SGATE_OTERM* m_oterm;
};

// Fixes the answers for one output (-1 keeps the structural rule for that side); a null output
// clears every fixed answer.
void sutil_cone_info_script(const CDB_SGATE_OTERM* oterm, int fanin, int fanout);
