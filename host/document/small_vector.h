// A vector of plain values that keeps up to N of them inside itself: most
// drawn paths are a handful of points, and a large drawing then needs no
// heap block per path (a block costs more than the points it holds, and
// every fresh page of them a fault). Past N it holds one heap block, as
// std::vector does. It speaks enough of std::vector's language for the
// code that builds and reads paths, and compares equal to a std::vector of
// the same values.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace host {

template <class T, uint32_t N>
class SmallVector {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "values are moved with memcpy");
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;

  SmallVector() = default;
  SmallVector(std::initializer_list<T> values) { assign(values.begin(), values.end()); }
  SmallVector(const std::vector<T>& values) { assign(values.begin(), values.end()); }  // implicit, as a copy
  template <class It>
  SmallVector(It first, It last) {
    assign(first, last);
  }
  SmallVector(const SmallVector& o) { assign(o.begin(), o.end()); }
  SmallVector(SmallVector&& o) noexcept { Steal(o); }
  SmallVector& operator=(const SmallVector& o) {
    if (this != &o) assign(o.begin(), o.end());
    return *this;
  }
  SmallVector& operator=(SmallVector&& o) noexcept {
    if (this != &o) {
      Release();
      Steal(o);
    }
    return *this;
  }
  SmallVector& operator=(std::initializer_list<T> values) {
    assign(values.begin(), values.end());
    return *this;
  }
  SmallVector& operator=(const std::vector<T>& values) {
    assign(values.begin(), values.end());
    return *this;
  }
  ~SmallVector() { Release(); }

  size_t size() const { return size_; }
  size_t capacity() const { return OnHeap() ? capacity_ : N; }
  bool empty() const { return size_ == 0; }
  T* data() { return OnHeap() ? heap_ : Inline(); }
  const T* data() const { return OnHeap() ? heap_ : Inline(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  const T* cbegin() const { return begin(); }
  const T* cend() const { return end(); }
  T& operator[](size_t i) { return data()[i]; }
  const T& operator[](size_t i) const { return data()[i]; }
  T& at(size_t i) { return i < size_ ? data()[i] : OutOfRange(); }
  const T& at(size_t i) const { return i < size_ ? data()[i] : OutOfRange(); }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }
  operator std::span<const T>() const { return {data(), size_}; }

  void reserve(size_t n) {
    if (n > capacity()) Grow(n);
  }
  void clear() { size_ = 0; }
  void resize(size_t n, const T& value = T{}) {
    reserve(n);
    std::fill(data() + std::min<size_t>(n, size_), data() + n, value);
    size_ = static_cast<uint32_t>(n);
  }
  void push_back(const T& value) {
    const T copy = value;  // value may lie inside the storage that grows
    if (size_ == capacity()) Grow(NextCapacity(size_ + 1));
    data()[size_++] = copy;
  }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    push_back(T{std::forward<Args>(args)...});
    return back();
  }
  void pop_back() { --size_; }

  template <class It>
  void assign(It first, It last) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (n > capacity()) {
      size_ = 0;  // nothing of the old values needs to move
      Grow(n);
    }
    std::copy(first, last, data());
    size_ = static_cast<uint32_t>(n);
  }
  void assign(std::initializer_list<T> values) { assign(values.begin(), values.end()); }

  template <class It>
  T* insert(const T* pos, It first, It last) {
    const size_t at = static_cast<size_t>(pos - begin());
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (n == 0) return begin() + at;
    const std::vector<T> values(first, last);  // the source may lie inside this vector
    reserve(NextCapacity(size_ + n));
    T* p = data();
    std::memmove(p + at + n, p + at, (size_ - at) * sizeof(T));
    std::copy(values.begin(), values.end(), p + at);
    size_ += static_cast<uint32_t>(n);
    return p + at;
  }
  T* insert(const T* pos, std::initializer_list<T> values) { return insert(pos, values.begin(), values.end()); }
  T* insert(const T* pos, const T& value) { return insert(pos, &value, &value + 1); }
  T* erase(const T* first, const T* last) {
    T* p = data();
    const size_t from = static_cast<size_t>(first - p), to = static_cast<size_t>(last - p);
    std::memmove(p + from, p + to, (size_ - to) * sizeof(T));
    size_ -= static_cast<uint32_t>(to - from);
    return p + from;
  }
  T* erase(const T* pos) { return erase(pos, pos + 1); }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(const SmallVector& a, const std::vector<T>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool OnHeap() const { return capacity_ != 0; }
  T* Inline() { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* Inline() const { return std::launder(reinterpret_cast<const T*>(inline_)); }
  [[noreturn]] static T& OutOfRange() { throw std::out_of_range("SmallVector::at"); }

  static size_t NextCapacity(size_t wanted) { return std::max<size_t>(wanted, size_t{N} * 2); }

  // Moves the values into a heap block of at least n; throws std::bad_alloc.
  void Grow(size_t n) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    const size_t cap = std::max(n, capacity() * 2 > UINT32_MAX ? n : capacity() * 2);
    T* block = static_cast<T*>(::operator new(cap * sizeof(T)));
    std::memcpy(static_cast<void*>(block), data(), size_ * sizeof(T));
    Release();
    heap_ = block;  // the inline values are gone from here on
    capacity_ = static_cast<uint32_t>(cap);
  }
  void Release() noexcept {
    if (OnHeap()) ::operator delete(heap_);
    capacity_ = 0;
  }
  void Steal(SmallVector& o) noexcept {
    size_ = o.size_;
    if (o.OnHeap()) {
      heap_ = o.heap_;
      capacity_ = o.capacity_;
      o.capacity_ = 0;
    } else {
      std::memcpy(inline_, o.inline_, size_ * sizeof(T));
    }
    o.size_ = 0;
  }

  uint32_t size_ = 0;
  uint32_t capacity_ = 0;  // of heap_; 0 while the values are inline
  // The heap block's address takes the room of the inline values.
  union {
    T* heap_;
    alignas(T) unsigned char inline_[N * sizeof(T) < sizeof(T*) ? sizeof(T*) : N * sizeof(T)];
  };
};

}  // namespace host
