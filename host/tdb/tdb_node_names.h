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
  // Gives back the text table's spare room (after a build; later names grow it again).
  void shrink_to_fit() { m_text.shrink_to_fit(); }

 private:
  static constexpr uint32_t NONE = 0xffffffffu;
  static constexpr uint32_t PAGE_BITS = 12;
  // A node's name in one word: the prefix's text position less its page's base (the position of
  // the first prefix named on the page; names are mostly given in id order, so a page's prefixes
  // lie close together) in the high OFFSET_BITS, a shared suffix's code or NO_SUFFIX in the rest.
  // NONE: no name; ESCAPED: the name is in m_escaped (its prefix lies outside the page's window,
  // or its suffix is not shared).
  static constexpr uint32_t SUFFIX_BITS = 12;
  static constexpr uint32_t NO_SUFFIX = (1u << SUFFIX_BITS) - 1;
  static constexpr uint32_t MAX_OFFSET = (NONE >> SUFFIX_BITS) - 1;
  static constexpr uint32_t ESCAPED = NONE - 1;
  // Suffixes are shared up to this many distinct ones (codes 0 to NO_SUFFIX - 1); later ones are
  // stored per name.
  static constexpr size_t MAX_SHARED_SUFFIXES = NO_SUFFIX;
  static constexpr size_t FIRST_SUFFIXES = 24;
  struct REF {
    uint32_t m_prefix = NONE;  // text position, NONE: no name
    uint32_t m_suffix = NONE;  // text position, NONE: the name has no '|'
  };
  struct PAGE {
    uint32_t m_base = NONE;
    uint32_t m_words[size_t{1} << PAGE_BITS];
  };
  REF ref(uint32_t id) const;
  uint32_t store(std::string_view text);
  // The code of a shared suffix, NONE when it is stored for this name alone (at *pos).
  uint32_t suffix_code(std::string_view suffix, uint32_t* pos);
  std::string_view text(uint32_t pos) const;
  std::string compose(const REF& r) const;

  // Stored texts, each a length (LEB128) and the bytes, addressed by position.
  std::vector<char> m_text;
  uint32_t m_last_prefix = NONE;
  struct HASH {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::vector<std::pair<std::string, uint32_t>> m_first_suffixes;  // suffix, code
  std::unordered_map<std::string, uint32_t, HASH, std::equal_to<>> m_suffixes;  // suffix to code
  std::vector<uint32_t> m_suffix_pos;  // text position by code
  std::vector<std::unique_ptr<PAGE>> m_pages;
  std::unordered_map<uint32_t, REF> m_escaped;
  mutable std::mutex m_mutex;
  mutable std::unordered_map<uint32_t, std::string> m_made;
};
