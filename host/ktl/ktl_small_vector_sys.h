// KTL_SMALL_VECTOR<T>: a vector of trivially copyable elements with inline storage, three pointers
// in size. Bit 0 of the first byte selects the mode: inline (bit set) holds size * 2 + 1 in the first
// byte and the elements after it inside the object (5 elements of 32 bits, 2 pointers); heap mode
// (bit clear: the low byte of an aligned begin pointer) holds begin, end and capacity-end pointers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T>
class KTL_SMALL_VECTOR {
  static_assert(std::is_trivially_copyable_v<T>, "KTL_SMALL_VECTOR holds trivially copyable elements");
  static_assert(sizeof(T) <= sizeof(void*) && alignof(T) <= alignof(void*), "elements up to pointer size");
  static_assert(std::endian::native == std::endian::little, "the mode bit is the begin pointer's low byte");

  static constexpr std::size_t BYTES = 3 * sizeof(T*);
  static constexpr std::size_t OFFSET = sizeof(T) < alignof(T) ? alignof(T) : sizeof(T);

 public:
  static constexpr std::size_t INLINE_CAPACITY = (BYTES - OFFSET) / sizeof(T);

  KTL_SMALL_VECTOR() { set_inline_size(0); }
  KTL_SMALL_VECTOR(const KTL_SMALL_VECTOR& o) : KTL_SMALL_VECTOR() { assign_from(o); }
  KTL_SMALL_VECTOR& operator=(const KTL_SMALL_VECTOR& o) {
    if (this != &o) {
      clear();
      assign_from(o);
    }
    return *this;
  }
  // From an inline vector: copies its elements. From a heap vector: takes its buffer and leaves it
  // empty in inline mode.
  KTL_SMALL_VECTOR(KTL_SMALL_VECTOR&& o) noexcept {
    std::memcpy(m_raw, o.m_raw, BYTES);
    if (!o.is_inline()) o.set_inline_size(0);
  }
  KTL_SMALL_VECTOR& operator=(KTL_SMALL_VECTOR&&) = delete;
  ~KTL_SMALL_VECTOR() {
    if (!is_inline()) ::operator delete(heap_begin());
  }

  bool is_inline() const { return m_raw[0] & 1; }
  std::size_t size() const { return is_inline() ? m_raw[0] >> 1 : static_cast<std::size_t>(heap_end() - heap_begin()); }
  bool empty() const { return size() == 0; }
  std::size_t capacity() const {
    return is_inline() ? INLINE_CAPACITY : static_cast<std::size_t>(heap_cap() - heap_begin());
  }
  static constexpr std::size_t max_size() { return PTRDIFF_MAX / sizeof(T); }

  T* data() { return is_inline() ? inline_data() : heap_begin(); }
  const T* data() const { return const_cast<KTL_SMALL_VECTOR*>(this)->data(); }
  T* begin() { return data(); }
  T* end() { return data() + size(); }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size(); }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  T& back() { return data()[size() - 1]; }

  void push_back(const T& v) {
    T copy = v;  // v may live in this vector
    if (size() == capacity()) grow();
    if (is_inline()) {
      std::size_t n = size();
      inline_data()[n] = copy;
      set_inline_size(n + 1);
    } else {
      T* e = heap_end();
      *e = copy;
      set_heap(heap_begin(), e + 1, heap_cap());
    }
  }

  void pop_back() {
    if (is_inline())
      set_inline_size(size() - 1);
    else
      set_heap(heap_begin(), heap_end() - 1, heap_cap());
  }

  void clear() {
    if (is_inline())
      set_inline_size(0);
    else
      set_heap(heap_begin(), heap_begin(), heap_cap());
  }

  // Moves the elements to a heap buffer of n elements; with n 0: twice the inline capacity when
  // leaving inline mode, else twice the current capacity (1 when it is 0). Heap mode afterwards.
  void grow(std::size_t n = 0) {
    std::size_t count = size();
    if (n == 0) n = is_inline() ? 2 * INLINE_CAPACITY : (capacity() == 0 ? 1 : 2 * capacity());
    if (n < count) n = count;
    if (n > max_size()) throw std::bad_alloc();
    T* buf = static_cast<T*>(::operator new(n * sizeof(T)));
    std::memcpy(static_cast<void*>(buf), data(), count * sizeof(T));
    if (!is_inline()) ::operator delete(heap_begin());
    set_heap(buf, buf + count, buf + n);
  }

 private:
  void assign_from(const KTL_SMALL_VECTOR& o) {
    for (const T& v : o) push_back(v);
  }

  T* inline_data() { return reinterpret_cast<T*>(m_raw + OFFSET); }
  void set_inline_size(std::size_t n) { m_raw[0] = static_cast<unsigned char>(n * 2 + 1); }
  T* heap_ptr(int k) const {
    T* p;
    std::memcpy(&p, m_raw + k * sizeof(T*), sizeof(T*));
    return p;
  }
  T* heap_begin() const { return heap_ptr(0); }
  T* heap_end() const { return heap_ptr(1); }
  T* heap_cap() const { return heap_ptr(2); }
  void set_heap(T* b, T* e, T* c) {
    std::memcpy(m_raw, &b, sizeof(T*));
    std::memcpy(m_raw + sizeof(T*), &e, sizeof(T*));
    std::memcpy(m_raw + 2 * sizeof(T*), &c, sizeof(T*));
  }

  alignas(T*) unsigned char m_raw[BYTES];
};
