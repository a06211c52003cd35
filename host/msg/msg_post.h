// Host message objects. A message has a numeric id, a post type (0 error, 1 info, 2 warning), a text
// whose "%N!s!" / "%N!d!" placeholders (N = 1..9) are filled by fill_args, an optional location and
// owned sub-messages. post() hands a copy to the host's message log; the object stays the caller's.
// The null forms (MSG_I_NULL, MSG_W_NULL) stand for suppressed messages: they post nothing.
#pragma once

#include <cstdarg>
#include <list>
#include <string>
#include <vector>

enum MSG_POST_TYPE { MSG_POST_TYPE_ERROR = 0, MSG_POST_TYPE_INFO = 1, MSG_POST_TYPE_WARNING = 2 };

// A source location a message can point at: the file as the user names it and a line (0: none).
struct MSG_LOCATION {
  std::string file;
  int line = 0;
};

class MSG_TEXT_LOCATION_SCHEMA;

class MSG_POST {
 public:
  explicit MSG_POST(MSG_POST_TYPE type) : m_type(type) {}
  virtual ~MSG_POST();
  MSG_POST(const MSG_POST&) = delete;
  MSG_POST& operator=(const MSG_POST&) = delete;

  unsigned get_id() const { return m_id; }
  void set_id(unsigned id) { m_id = id; }
  MSG_POST_TYPE get_type() const { return m_type; }
  const std::string& get_text() const { return m_text; }
  void set_text(const std::string& text) { m_text = text; }
  // The text the host shows: the part before the last '/' when the text carries a "/<letter><name>"
  // suffix, else the whole text.
  std::string get_display_text() const;
  const std::string& get_location() const { return m_location; }
  void set_location(const std::string& location) { m_location = location; }
  // Attaches a source location as the synthesis callers do: the location, the identifier text of its
  // source file, a free text (callers pass "") and the name of the gate or unit the message concerns.
  // The display location becomes "<identifier>:<line>" (or the location's file when the identifier
  // is empty).
  void set_location(const MSG_LOCATION& location, const std::string& file_identifier,
                    const std::string& text, const std::string& name);
  // The same with a netlist location (null: only the name is kept).
  void set_location(const MSG_TEXT_LOCATION_SCHEMA* location, const std::string& file_identifier,
                    const std::string& text, const std::string& name);
  const std::string& get_location_file() const { return m_location_file; }
  int get_location_line() const { return m_location_line; }
  const std::string& get_location_text() const { return m_location_text; }
  const std::string& get_location_name() const { return m_location_name; }
  // Takes ownership of the sub-message.
  void add_sub_message(MSG_POST* sub);
  const std::vector<MSG_POST*>& get_sub_messages() const { return m_subs; }
  virtual bool is_null() const { return false; }
  // Records the message (and its sub-messages) in the host's log. A null message posts nothing.
  void post() const;

 protected:
  unsigned m_id = 0;
  MSG_POST_TYPE m_type;
  std::string m_text;
  std::string m_location;
  std::string m_location_file;
  int m_location_line = 0;
  std::string m_location_text;
  std::string m_location_name;
  std::vector<MSG_POST*> m_subs;
};

class MSG_BASE : public MSG_POST {
 public:
  using MSG_POST::MSG_POST;
  // Substitutes the arguments into the format: "%N!s!" takes the N-th argument as const char*,
  // "%N!d!" as int, "%N!u!" as unsigned. Arguments are read in number order; substituted text is not
  // scanned again. An unknown conversion stays as it is in the text.
  void fill_args(const char* format, ...);
  void vfill_args(const char* format, va_list args);
};

class MSG_E : public MSG_BASE {
 public:
  MSG_E() : MSG_BASE(MSG_POST_TYPE_ERROR) {}
};
class MSG_I : public MSG_BASE {
 public:
  MSG_I() : MSG_BASE(MSG_POST_TYPE_INFO) {}
};
class MSG_W : public MSG_BASE {
 public:
  MSG_W() : MSG_BASE(MSG_POST_TYPE_WARNING) {}
};
class MSG_I_NULL : public MSG_I {
 public:
  bool is_null() const override { return true; }
};
class MSG_W_NULL : public MSG_W {
 public:
  bool is_null() const override { return true; }
};

// Which message ids the user suppressed.
class MSG_INDEX {
 public:
  static MSG_INDEX* get_default_index();
  bool is_suppressed(unsigned id) const;
  void suppress(unsigned id, bool on = true);
  void clear();

 private:
  std::vector<unsigned> m_suppressed;
};

// Registers a module's message ids and post types while it is loaded. Registering an id twice is
// recorded as a host error.
class MSG_ID_REGISTRAR {
 public:
  MSG_ID_REGISTRAR(const unsigned* ids, const int* types, int count);
  ~MSG_ID_REGISTRAR();
  MSG_ID_REGISTRAR(const MSG_ID_REGISTRAR&) = delete;
  MSG_ID_REGISTRAR& operator=(const MSG_ID_REGISTRAR&) = delete;
  // Stand-in queries: whether an id is registered and with which post type (-1: not registered).
  static int registered_type(unsigned id);
  static int registered_count();

 private:
  std::vector<unsigned> m_ids;
};

// Posts every message of a list the host passed to a module (null forms post nothing), deletes them
// and empties the list. The list itself stays the caller's.
void msg_post_and_delete_list(std::list<MSG_POST*>& list);

// Fills a format of the host's placeholder form from a list of already formatted argument texts.
std::string msg_substitute_args(const char* format, const std::vector<std::string>& args);
