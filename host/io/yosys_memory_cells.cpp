/*
 * Turns an orvsyncram, orvdpram or orvshift_taps cell, given as JSON, into an atom with one
 * terminal per connected port bit, and attaches a record of the cell's own parameter and port
 * names. One table both decides which cell types are accepted and gives their ports terminal
 * types. Parameters are parsed first, then the geometry is set, then the ports are walked; the
 * first problem ends the work with a message and no atom. Nets are not connected here: each
 * terminal is handed back paired with its JSON bit.
 */
#include "yosys_memory_cells.h"

#include <cctype>
#include <map>

namespace {

using json = nlohmann::json;

// Terminal types of the ports whose meaning inference reads (data, addresses, write enables,
// clocks, clears, outputs); the other ports get types of their own above 3000.
const std::map<std::string, std::map<std::string, int>>& port_types() {
  // The outer keys double as the list of accepted cell types. Within one cell every port needs a
  // terminal type of its own, because the cell record is keyed by type and bit index and a shared
  // type would overwrite entries.
  static const std::map<std::string, std::map<std::string, int>> s_types = {
      {"orvsyncram",
       {{"clock0", DB_IN_WCLK_A}, {"clock1", DB_IN_RCLK_B}, {"wren_a", DB_IN_WE_A}, {"wren_b", DB_IN_WE_B},
        {"data_a", DB_IN_DATAIN}, {"data_b", DB_IN_DATAIN_B}, {"address_a", DB_IN_WADDR_A},
        {"address_b", DB_IN_RADDR_B}, {"byteena_a", DB_IN_BYTEENA_A}, {"byteena_b", DB_IN_BYTEENA_B},
        {"aclr0", DB_IN_ACLR}, {"q_a", DB_OUT_DATAOUT}, {"q_b", DB_OUT_DATAOUT_B}}},
      {"orvdpram",
       {{"data", DB_IN_DATAIN}, {"wraddress", DB_IN_WADDR_A}, {"rdaddress", DB_IN_RADDR_A}, {"wren", DB_IN_WE_A},
        {"inclock", DB_IN_WCLK_A}, {"outclock", DB_IN_RCLK_A}, {"aclr", DB_IN_ACLR}, {"q", DB_OUT_DATAOUT}}},
      {"orvshift_taps",
       {{"shiftin", DB_IN_DATAIN}, {"clock", DB_IN_CLK}, {"clken", DB_IN_ENA}, {"aclr", DB_IN_ACLR},
        {"shiftout", DB_OUT_DATAOUT}, {"taps", DB_OUT_DATAOUT_B}}}};
  return s_types;
}

// Yosys writes an integer parameter as a string of binary digits and a string parameter as its
// text (with a blank appended when the text would read as binary digits).
CDB_WYSIWYG_CELL::PARAMETER parameter(const std::string& name, const json& value, std::string* error) {
  CDB_WYSIWYG_CELL::PARAMETER p{name, "", true};
  // The cell is written back with these names and texts: only plain identifiers and texts
  // without quotes, backslashes or line breaks pass.
  const bool plain = !name.empty() && name.size() <= 255 && !std::isdigit(static_cast<unsigned char>(name[0])) &&
                     name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
                         std::string::npos;
  if (!plain) {
    *error = "parameter name \"" + name.substr(0, 64) + "\" is not a plain identifier";
    return p;
  }
  if (value.is_number_integer()) {
    p.value = std::to_string(value.get<long long>());
    p.is_string = false;
    return p;
  }
  if (!value.is_string()) {
    *error = "parameter " + name + " is neither a number nor a string";
    return p;
  }
  const std::string text = value.get<std::string>();
  // An empty text is not taken as binary digits; it becomes an empty string parameter.
  const bool bits = !text.empty() && text.find_first_not_of("01") == std::string::npos;
  if (!bits) {
    if (text.find_first_of("\"\\\n\r") != std::string::npos) {
      *error = "parameter " + name + " holds a quote, backslash or line break";
      return p;
    }
    // Only one trailing blank is dropped, so "10 " comes back as the string "10" and not as the
    // number 2.
    p.value = !text.empty() && text.back() == ' ' ? text.substr(0, text.size() - 1) : text;
    return p;
  }
  // Leading zeros are harmless at any length, but in a text of more than 32 digits the first 1
  // must lie within the last 31. An all-zero text passes, since find then returns npos.
  if (text.size() > 32 && text.find('1') < text.size() - 31) {
    *error = "parameter " + name + " is wider than 32 bits";
    return p;
  }
  long long v = 0;
  for (char c : text) v = (v << 1) | (c == '1');
  // Exactly 32 digits are read as a two's complement int: 32 ones give 4294967295, which is stored
  // as -1.
  p.value = std::to_string(static_cast<int>(static_cast<unsigned>(v)));
  p.is_string = false;
  return p;
}

}  // namespace

bool yosys_is_memory_cell(const std::string& type) { return port_types().count(type) != 0; }

// The type must be one that yosys_is_memory_cell accepts, and error must be empty on entry,
// because its content is what signals a bad parameter. The caller owns the returned atom. Pins are
// appended, and after a null return the list may already hold entries made for the abandoned atom.
CDB_SGATE_WYSIWYG* yosys_memory_cell_atom(const json& cell, const std::string& type, HDB_INSTANCE_NAME* name,
                                          const std::string& text, std::vector<YOSYS_MEMORY_CELL_PIN>* pins,
                                          std::string* error) {
  auto cell_record = std::make_unique<CDB_WYSIWYG_CELL>();
  cell_record->kind = type;
  std::map<std::string, std::string> numbers;  // integer parameters by name
  std::map<std::string, std::string> strings;
  // A cell without a parameters object is accepted and takes every default; an orvsyncram is then
  // single-port, two words of one bit.
  if (cell.contains("parameters") && cell["parameters"].is_object())
    for (auto it = cell["parameters"].begin(); it != cell["parameters"].end(); ++it) {
      CDB_WYSIWYG_CELL::PARAMETER p = parameter(it.key(), it.value(), error);
      if (!error->empty()) return nullptr;
      (p.is_string ? strings : numbers)[p.name] = p.value;
      cell_record->parameters.push_back(p);
    }
  // An integer parameter, or its model default when the cell leaves it out.
  auto number = [&](const char* key, int fallback) {
    // Only integer parameters are searched, so a text value under an integer's name is ignored
    // here and the fallback applies.
    auto i = numbers.find(key);
    return i == numbers.end() ? fallback : std::stoi(i->second);
  };
  auto string = [&](const char* key, const char* fallback) {
    auto i = strings.find(key);
    return i == strings.end() ? std::string(fallback) : i->second;
  };
  auto bounded = [&](int v, const char* what) {
    if (v >= 1 && v <= (1 << 24)) return true;
    *error = std::string(what) + " out of range (1 to 16777216): " + std::to_string(v);
    return false;
  };

  auto address_width = [&](const char* key, int fallback, int* v) {
    *v = number(key, fallback);
    // The limit of 24 keeps the shifts below in range: 1 << 24 is 16777216, the largest count that
    // bounded accepts. The width must therefore be checked before a word count is derived from it.
    if (*v >= 1 && *v <= 24) return true;
    *error = std::string(key) + " out of range (1 to 24): " + std::to_string(*v);
    return false;
  };

  std::unique_ptr<CDB_SGATE_WYSIWYG> atom;
  if (type == "orvsyncram") {
    auto block = std::make_unique<CDB_SGATE_WYSIWYG_RAM_BLOCK>(name, text);
    int widthad_a = 0, widthad_b = 0;
    if (!address_width("WIDTHAD_A", 1, &widthad_a)) return nullptr;
    // With WIDTHAD_A 10 and no NUMWORDS_A the port gets 1024 words, addresses 0 to 1023. Port B
    // takes its address width and data width from port A when its own are left out.
    const int width_a = number("WIDTH_A", 1), words_a = number("NUMWORDS_A", 1 << widthad_a);
    if (!address_width("WIDTHAD_B", widthad_a, &widthad_b)) return nullptr;
    const int width_b = number("WIDTH_B", width_a);
    const int words_b = number("NUMWORDS_B", 1 << widthad_b);
    if (!bounded(width_a, "WIDTH_A") || !bounded(words_a, "NUMWORDS_A") || !bounded(width_b, "WIDTH_B") ||
        !bounded(words_b, "NUMWORDS_B"))
      return nullptr;
    const std::string mode = string("OPERATION_MODE", "SINGLE_PORT");
    // In other modes port 1 is left as constructed, though the port B parameters have still been
    // range-checked.
    const bool two_ports = mode == "DUAL_PORT" || mode == "BIDIR_DUAL_PORT";
    block->port(0) = {words_a, width_a, 0, words_a - 1, mode == "BIDIR_DUAL_PORT" ? 1u << 30 : 0u,
                      string("INIT_FILE", "UNUSED")};
    if (two_ports) block->port(1) = {words_b, width_b, 0, words_b - 1, 0u, ""};
    block->set_port_a_logical_name(text);
    atom = std::move(block);
  } else {
    // A LUT-RAM or shift-register cell: its geometry in the host's generic parameters (words, port-A
    // width, port-B width, first and last address).
    const bool lutram = type == "orvdpram";
    int widthad = 1;
    if (lutram && !address_width("WIDTHAD", 1, &widthad)) return nullptr;
    const int width = number("WIDTH", 1);
    // A shift register is described as a memory of TAP_DISTANCE words holding all taps side by
    // side: WIDTH 8, NUMBER_OF_TAPS 4 and TAP_DISTANCE 16 give 16 words of 32 bits, last address
    // 15.
    const int words = lutram ? number("NUMWORDS", 1 << widthad) : number("TAP_DISTANCE", 1);
    const int taps = lutram ? 1 : number("NUMBER_OF_TAPS", 1);
    if (!bounded(width, "WIDTH") || !bounded(words, lutram ? "NUMWORDS" : "TAP_DISTANCE") ||
        !bounded(taps, "NUMBER_OF_TAPS"))
      return nullptr;
    if (lutram)
      atom = std::make_unique<CDB_SGATE_WYSIWYG_LUTRAM>(name, text);
    else
      atom = std::make_unique<CDB_SGATE_WYSIWYG>(name, CDB_WYS_RAM, text);
    atom->set_param_int(13338, words);
    atom->set_param_int(13339, width * taps);
    atom->set_param_int(13357, width * taps);
    atom->set_param_int(13358, width * taps);
    atom->set_param_int(13335, 0);
    atom->set_param_int(13337, words - 1);
  }

  if (!cell.contains("connections") || !cell["connections"].is_object()) {
    *error = "missing connections";
    return nullptr;
  }
  if (!cell.contains("port_directions") || !cell["port_directions"].is_object()) {
    *error = "missing port directions (read the component models with the design)";
    return nullptr;
  }
  const std::map<std::string, int>& types = port_types().at(type);
  // Ports outside the table are numbered in the order the JSON object is iterated, which is by
  // key: if clocken0 and rden_b are the only ones, they get 3000 and 3001. Inputs and outputs
  // share the counter.
  int extra_type = 3000;
  const json& directions = cell["port_directions"];
  for (auto it = cell["connections"].begin(); it != cell["connections"].end(); ++it) {
    const std::string& port = it.key();
    if (!it.value().is_array()) {
      *error = "connection " + port + " is not a list of bits";
      return nullptr;
    }
    // A port with no direction entry yields an empty text and is refused below, as is an inout.
    const std::string direction = directions.contains(port) && directions[port].is_string() ? directions[port].get<std::string>() : "";
    if (direction != "input" && direction != "output") {
      *error = "port " + port + " is neither an input nor an output";
      return nullptr;
    }
    auto known = types.find(port);
    const int term_type = known != types.end() ? known->second : extra_type++;
    for (size_t b = 0; b < it.value().size(); ++b) {
      YOSYS_MEMORY_CELL_PIN pin;
      // This points into the caller's JSON, so the cell must stay alive and unmodified while the
      // pins are in use.
      pin.bit = &it.value()[b];
      const int index = static_cast<int>(b);
      if (direction == "input") {
        pin.input = atom->create_input_term(static_cast<DB_INPUT_PORT_TYPE>(term_type), index);
        // Maps the terminal back to the port name and bit it came from, which the numeric type
        // alone would not tell for the ports numbered from 3000.
        cell_record->inputs[{term_type, index}] = {port, index};
      } else {
        pin.output = atom->create_output_term(static_cast<DB_OUTPUT_PORT_TYPE>(term_type), index);
        cell_record->outputs[{term_type, index}] = {port, index};
      }
      pins->push_back(pin);
    }
  }
  // The record is moved into the atom only now, once the loop has filled in its port maps.
  atom->set_cell(std::move(cell_record));
  return atom.release();
}
