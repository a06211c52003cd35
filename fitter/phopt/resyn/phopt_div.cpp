#include "phopt_div.h"

#include <algorithm>
#include <cstdint>

#include "msg_internal_error.h"

PHOPT_DIV::PHOPT_DIV(BDD_KBDD_MGR* mgr) : m_cache(new PHOPT_DIV_CACHE_ENTRY[CACHE_SIZE]), m_mgr(mgr) {
  if (m_mgr == nullptr) MSG_INTERNAL_ERROR::report("mgr != nullptr", "PHOPT", __FILE__, __LINE__);
  // Slots start empty: no pair of functions matches them, so the first look-up of a pair computes
  // and stores it (for (false, true) that is false with no cubes, as a filled slot would say).
  m_func = std::make_unique<PHOPT_DIV_FUNC>();
  restart();
}

void PHOPT_DIV::clear() {
  for (int i : m_written) m_cache[i] = PHOPT_DIV_CACHE_ENTRY();
  m_written.clear();
  *m_func = PHOPT_DIV_FUNC();
}

void PHOPT_DIV::restart() {
  clear();
  m_func->L = m_func->U = m_func->cover = m_mgr->false_bdd();
}

PHOPT_DIV::~PHOPT_DIV() = default;

int PHOPT_DIV::cache_slot(int node_l, int node_u) {
  const uint64_t l = static_cast<uint32_t>(node_l), u = static_cast<uint32_t>(node_u);
  return static_cast<int>(((l * 97u) ^ u) % static_cast<uint64_t>(CACHE_SIZE));
}

PHOPT_DIV_CACHE_ENTRY& PHOPT_DIV::div_cover_cache_find(const BDD_KBDD& L, const BDD_KBDD& U) {
  return m_cache[cache_slot(L.node_number(), U.node_number())];
}

BDD_KBDD PHOPT_DIV::div_cover(BDD_KBDD L, BDD_KBDD U, int* cubes, int* literals) {
  // Every step of the recursion relies on L implying U; a reversed pair would reach the children of
  // a constant.
  if (!L.Leq(U)) MSG_INTERNAL_ERROR::report("(L | U) == U", "PHOPT", __FILE__, __LINE__);
  int c = 0, l = 0;
  BDD_KBDD cover = div_cover_icof(L, U, &c, &l);
  if (cubes) *cubes = c;
  if (literals) *literals = l;
  return cover;
}

BDD_KBDD PHOPT_DIV::div_cover_icof(BDD_KBDD L, BDD_KBDD U, int* cubes, int* literals) {
  PHOPT_DIV_CACHE_ENTRY& entry = div_cover_cache_find(L, U);
  if (entry.L == L && entry.U == U) {
    *cubes = entry.cubes;
    *literals = entry.literals;
    return entry.cover;
  }
  BDD_KBDD cover;
  int c = 0, l = 0;
  if (L.is_false()) {
    cover = m_mgr->false_bdd();
  } else if (U.is_true()) {
    cover = m_mgr->true_bdd();
    c = 1;
  } else {
    // Split on the top variable of the pair; a bound that does not depend on it is its own cofactor.
    BDD_KBDD L0 = L, L1 = L, U0 = U, U1 = U;
    const int level_l = L.level(), level_u = U.level();
    const int var = level_l <= level_u ? L.variable() : U.variable();
    if (level_l <= level_u) {
      L0 = L.low_child();
      L1 = L.high_child();
    }
    if (level_u <= level_l) {
      U0 = U.low_child();
      U1 = U.high_child();
    }
    const BDD_KBDD Ls = L0 | L1, Us = U0 & U1;
    if (Ls.Leq(Us)) {
      // One function fits both halves: x is not needed.
      cover = div_cover_icof(Ls, Us, &c, &l);
    } else {
      int c0 = 0, l0 = 0, c1 = 0, l1 = 0;
      const BDD_KBDD cover0 = div_cover_icof(L0, U0, &c0, &l0);
      const BDD_KBDD cover1 = div_cover_icof(L1, U1, &c1, &l1);
      cover = m_mgr->ithvar(var).Ite(cover1, cover0);
      c = c0 + c1;
      // The cubes of a half that implies the other need no literal of x.
      if (cover1.Leq(cover0))
        l = l0 + l1 + c0;
      else if (cover0.Leq(cover1))
        l = l0 + l1 + c1;
      else
        l = l0 + l1 + c0 + c1;
    }
  }
  if (entry.L.is_empty()) m_written.push_back(static_cast<int>(&entry - m_cache.get()));
  entry = {L, U, cover, l, c};
  *cubes = c;
  *literals = l;
  return cover;
}

void PHOPT_DIV::update_cover(int* cubes) {
  int c = 0, l = 0;
  m_func->cover = div_cover(m_func->L, m_func->U, &c, &l);
  m_func->literals = l;
  m_func->cover.build_support(&m_func->support);
  if (cubes) *cubes = c;
}

void PHOPT_DIV::divided_interval(const BDD_KBDD& d, int v, BDD_KBDD* L, BDD_KBDD* U) {
  const BDD_KBDD y = m_mgr->ithvar(v);
  *L = m_func->L & (!y ^ d);
  *U = m_func->U | (y ^ d);
}

int PHOPT_DIV::div_eval_divisor(BDD_KBDD d, int v, int* support_size) {
  BDD_KBDD L, U;
  divided_interval(d, v, &L, &U);
  int c = 0, l = 0;
  const BDD_KBDD cover = div_cover(L, U, &c, &l);
  if (support_size) *support_size = cover.support_size();
  return m_func->literals - l;
}

void PHOPT_DIV::div_do_division(BDD_KBDD d, int v) {
  std::vector<int> support_l, support_u;
  m_func->L.build_support(&support_l);
  m_func->U.build_support(&support_u);
  if (std::binary_search(support_l.begin(), support_l.end(), v) ||
      std::binary_search(support_u.begin(), support_u.end(), v))
    MSG_INTERNAL_ERROR::report("division variable not yet in the function", "PHOPT", __FILE__, __LINE__);
  BDD_KBDD L, U;
  divided_interval(d, v, &L, &U);
  // Drop every variable of the current cover that the divided interval no longer needs.
  for (int s : m_func->support) {
    const BDD_KBDD x = m_mgr->ithvar(s);
    BDD_KBDD L2 = L.Exist(x), U2 = U.ForAll(x);
    if (L2.Leq(U2)) {
      L = std::move(L2);
      U = std::move(U2);
    }
  }
  int c = 0, l = 0;
  BDD_KBDD cover = div_cover(L, U, &c, &l);
  m_func->literals = l;
  cover.build_support(&m_func->support);
  if (L.size() > MAX_INTERVAL_NODES || U.size() > MAX_INTERVAL_NODES) {
    // Large bounds: fix the function to its cover.
    m_func->L = cover;
    m_func->U = cover;
  } else {
    m_func->L = std::move(L);
    m_func->U = std::move(U);
  }
  m_func->cover = std::move(cover);
}
