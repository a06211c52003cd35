// The clock constraints a user gives (an SDC file of the common subset, --clock NAME=PERIOD): clock
// periods by clock or port name, input and output delays of ports, false paths between clocks. The
// timing netlist's constraints follow them when it builds its clocks; without them every clock has
// the period of setting "tdc_clock_period" and only each clock's own paths are timed. Times are in
// ns in the file and on the command line, in ps here.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

class TDC_USER_CONSTRAINTS {
 public:
  struct CLOCK {
    std::string name;
    std::vector<std::string> ports;  // none: a virtual clock
    int period = 0;                  // ps
    std::string origin;              // "file:line" or "--clock"
  };
  struct IO_DELAY {
    std::string port, clock;
    int delay = 0;  // ps
    std::string origin;
  };
  struct FALSE_PATH {
    std::string from, to;  // clock names; "" for any clock
    std::string origin;
  };

  static TDC_USER_CONSTRAINTS& get();
  void clear();
  bool empty() const { return m_clocks.empty() && m_inputs.empty() && m_outputs.empty() && m_false_paths.empty(); }

  // Reads an SDC file; throws TDC_SDC_ERROR ("file:line: ...") for what it does not understand,
  // leaving the constraints as they were.
  void read_sdc_file(const std::string& path);
  // "NAME=PERIOD" (PERIOD in ns, or with a "ns" or "ps" suffix): the period of the clock of that
  // name, else of the clock on the port of that name. Throws TDC_SDC_ERROR on a malformed text.
  void add_clock_assignment(const std::string& text);

  const std::vector<CLOCK>& get_clocks() const { return m_clocks; }
  const std::vector<IO_DELAY>& get_input_delays() const { return m_inputs; }
  const std::vector<IO_DELAY>& get_output_delays() const { return m_outputs; }
  const std::vector<FALSE_PATH>& get_false_paths() const { return m_false_paths; }
  // The clock on the port, or the clock of that name; null when none.
  const CLOCK* find_clock_of_port(const std::string& port) const;
  bool is_false_path(const std::string& from, const std::string& to) const;

  // The setup relation (ps) from a launch clock of period `launch` to a capture clock of period
  // `capture`, both rising at 0: the shortest time from a launch edge to the next capture edge.
  static int edge_relation(int launch, int capture);

 private:
  std::vector<CLOCK> m_clocks;
  std::vector<IO_DELAY> m_inputs, m_outputs;
  std::vector<FALSE_PATH> m_false_paths;
};

class TDC_SDC_ERROR : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
