// Names of timing nodes, held apart from the node records and only for nodes that have one. A name
// is kept as a prefix and a suffix (split at its last '|'): the nodes of one cell are named after
// their atom, so consecutive names share one stored prefix, and suffixes (port names) are stored
// once each. The text a caller reads is made on first request and kept at one address until the
// table goes, so a reference to it stays valid; reading is safe from several threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TDB_NODE_NAMES {
 public:
  // Names node `id`; an empty name clears it.
  void set(uint32_t id, std::string_view name);
  // Forgets the name of a freed node (text already handed out reads empty).
  void clear(uint32_t id) { set(id, std::string_view()); }
  // The name of node `id`, empty for none.
  const std::string& get(uint32_t id) const;
  // Whether node `id` is named `name`, without making its text (searches by name stay cheap).
  bool equals(uint32_t id, std::string_view name) const;

 private:
  static constexpr uint32_t NONE = 0xffffffffu;
  static constexpr uint32_t PAGE_BITS = 12;
  // Suffixes are shared up to this many distinct ones; later ones are stored per name.
  static constexpr size_t MAX_SHARED_SUFFIXES = 4096;
  static constexpr size_t FIRST_SUFFIXES = 24;
  struct REF {
    uint32_t m_prefix = NONE;  // text position, NONE: no name
    uint32_t m_suffix = NONE;  // text position, NONE: the name has no '|'
  };
  REF* ref(uint32_t id, bool make) const;
  uint32_t store(std::string_view text);
  uint32_t suffix_pos(std::string_view suffix);
  std::string_view text(uint32_t pos) const;
  std::string compose(const REF& r) const;

  // Stored texts, each a length (LEB128) and the bytes, addressed by position.
  std::vector<char> m_text;
  uint32_t m_last_prefix = NONE;
  struct HASH {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<std::pair<std::string, uint32_t>> m_first_suffixes;
  std::unordered_map<std::string, uint32_t, HASH, std::equal_to<>> m_suffixes;
  mutable std::vector<std::unique_ptr<REF[]>> m_pages;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<uint32_t, std::string> m_made;
};
