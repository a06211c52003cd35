/*
 * Packs node names into one growing text table and unpacks them on request. set splits a name at
 * its last '|', stores the prefix unless it repeats the latest one, gets a code for the suffix,
 * and packs both into one word of the node's page, or into m_escaped when they do not fit. ref
 * turns that word back into text positions, from which equals compares and get builds a string.
 * Built strings stay in m_made, where set updates them.
 */
#include "tdb_node_names.h"

#include <algorithm>
#include <iterator>

#include "msg_internal_error.h"

namespace {
// get returns a reference, so nodes without a name need one lasting string to refer to.
const std::string s_empty;
}

TDB_NODE_NAMES::REF TDB_NODE_NAMES::ref(uint32_t id) const {
  const size_t page = id >> PAGE_BITS;
  if (page >= m_pages.size() || !m_pages[page]) return REF();
  const PAGE& p = *m_pages[page];
  const uint32_t word = p.m_words[id & ((1u << PAGE_BITS) - 1)];
  if (word == NONE) return REF();
  if (word == ESCAPED) return m_escaped.at(id);
  const uint32_t code = word & NO_SUFFIX;
  return REF{p.m_base + (word >> SUFFIX_BITS), code == NO_SUFFIX ? NONE : m_suffix_pos[code]};
}

uint32_t TDB_NODE_NAMES::store(std::string_view text) {
  // The 5 covers the longest length field, so a stored position stays below NONE, which marks no
  // text.
  if (m_text.size() + text.size() + 5 >= NONE)
    MSG_INTERNAL_ERROR::report("name table below 4 GB", "TDB", __FILE__, __LINE__);
  const uint32_t pos = static_cast<uint32_t>(m_text.size());
  // Seven bits a byte, low bits first, the top bit set while more follow: a length of 300 becomes
  // 0xAC 0x02.
  for (size_t n = text.size();; n >>= 7) {
    m_text.push_back(static_cast<char>((n & 0x7f) | (n > 0x7f ? 0x80 : 0)));
    if (n <= 0x7f) break;
  }
  m_text.insert(m_text.end(), text.begin(), text.end());
  return pos;
}

std::string_view TDB_NODE_NAMES::text(uint32_t pos) const {
  size_t n = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(m_text[pos++]);
    n |= size_t{byte & 0x7fu} << shift;
    if (!(byte & 0x80)) break;
  }
  return std::string_view(m_text.data() + pos, n);
}

void TDB_NODE_NAMES::set(uint32_t id, std::string_view name) {
  const size_t page = id >> PAGE_BITS;
  if (page >= m_pages.size() || !m_pages[page]) {
    if (name.empty()) return;
    if (page >= m_pages.size()) m_pages.resize(page + 1);
    m_pages[page] = std::make_unique_for_overwrite<PAGE>();
    // Zero would not do for an unnamed slot: it reads as the prefix at the page's base with suffix
    // code 0.
    std::fill(std::begin(m_pages[page]->m_words), std::end(m_pages[page]->m_words), NONE);
  }
  PAGE& p = *m_pages[page];
  uint32_t& word = p.m_words[id & ((1u << PAGE_BITS) - 1)];
  if (word == ESCAPED) m_escaped.erase(id);
  word = NONE;
  REF r;
  if (!name.empty()) {
    const size_t bar = name.rfind('|');
    const std::string_view prefix = bar == std::string_view::npos ? name : name.substr(0, bar);
    // Only the latest prefix is compared, so prefixes A, B, A in turn are stored three times.
    if (m_last_prefix == NONE || text(m_last_prefix) != prefix) m_last_prefix = store(prefix);
    r.m_prefix = m_last_prefix;
    uint32_t code = NO_SUFFIX;
    if (bar != std::string_view::npos) code = suffix_code(name.substr(bar + 1), &r.m_suffix);
    if (p.m_base == NONE) p.m_base = r.m_prefix;
    if (code != NONE && r.m_prefix >= p.m_base && r.m_prefix - p.m_base <= MAX_OFFSET) {
      // The largest offset, 0xFFFFE, with NO_SUFFIX gives 0xFFFFEFFF, so a packed word cannot
      // equal ESCAPED or NONE.
      word = (r.m_prefix - p.m_base) << SUFFIX_BITS | code;
    } else {
      word = ESCAPED;
      m_escaped[id] = r;
    }
  }
  // Text already handed out follows the new name in place (an edit: no reader runs meanwhile).
  if (m_made.empty()) return;
  // Assigning into the existing entry keeps the address get handed out; a cleared name composes to
  // an empty string.
  if (auto it = m_made.find(id); it != m_made.end()) it->second = compose(r);
}

uint32_t TDB_NODE_NAMES::suffix_code(std::string_view suffix, uint32_t* pos) {
  // The first suffixes (a design's port names) are found by a short scan, later ones by hash.
  uint32_t code = NONE;
  for (const auto& [text, c] : m_first_suffixes)
    if (text == suffix) {
      code = c;
      break;
    }
  if (code == NONE) {
    if (auto it = m_suffixes.find(suffix); it != m_suffixes.end()) code = it->second;
  }
  if (code == NONE) {
    if (m_suffix_pos.size() >= MAX_SHARED_SUFFIXES) {
      *pos = store(suffix);
      // NONE makes set keep the name in m_escaped, with the position from *pos.
      return NONE;
    }
    code = static_cast<uint32_t>(m_suffix_pos.size());
    m_suffix_pos.push_back(store(suffix));
    if (m_first_suffixes.size() < FIRST_SUFFIXES) m_first_suffixes.emplace_back(std::string(suffix), code);
    else m_suffixes.emplace(suffix, code);
  }
  *pos = m_suffix_pos[code];
  return code;
}

std::string TDB_NODE_NAMES::compose(const REF& r) const {
  if (r.m_prefix == NONE) return std::string();
  std::string out(text(r.m_prefix));
  if (r.m_suffix != NONE) {
    out += '|';
    out += text(r.m_suffix);
  }
  return out;
}

bool TDB_NODE_NAMES::equals(uint32_t id, std::string_view name) const {
  const REF r = ref(id);
  if (r.m_prefix == NONE) return name.empty();
  const std::string_view prefix = text(r.m_prefix);
  if (r.m_suffix == NONE) return name == prefix;
  const std::string_view suffix = text(r.m_suffix);
  // The size test comes first: it keeps the index in range and stops prefix and suffix from
  // matching overlapping characters.
  return name.size() == prefix.size() + 1 + suffix.size() && name.starts_with(prefix) && name[prefix.size()] == '|' &&
         name.ends_with(suffix);
}

const std::string& TDB_NODE_NAMES::get(uint32_t id) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (auto it = m_made.find(id); it != m_made.end()) return it->second;
  const REF r = ref(id);
  if (r.m_prefix == NONE) return s_empty;
  // An unordered_map leaves its elements in place when it rehashes, so the reference survives
  // later insertions.
  return m_made.emplace(id, compose(r)).first->second;
}
