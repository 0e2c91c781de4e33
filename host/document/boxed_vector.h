// A std::vector kept behind one pointer, made when first written: most nodes
// of a large drawing have no children and no object data, and an empty box
// costs a pointer where an empty vector costs three. Reading an empty box
// reads an empty vector; it converts to the vector it holds, so code that
// takes a std::vector takes it too.
#pragma once
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace host {

template <class T>
class BoxedVector {
 public:
  using Vector = std::vector<T>;
  using value_type = T;
  using size_type = size_t;
  using reference = T&;
  using const_reference = const T&;
  using iterator = typename Vector::iterator;
  using const_iterator = typename Vector::const_iterator;

  BoxedVector() = default;
  BoxedVector(Vector values) { Set(std::move(values)); }  // implicit, as the vector it stands for
  BoxedVector(std::initializer_list<T> values) { Set(Vector(values)); }
  BoxedVector(const BoxedVector& o) { Set(o.get()); }
  BoxedVector(BoxedVector&&) noexcept = default;
  BoxedVector& operator=(const BoxedVector& o) {
    if (this != &o) Set(o.get());
    return *this;
  }
  BoxedVector& operator=(BoxedVector&&) noexcept = default;
  BoxedVector& operator=(Vector values) {
    Set(std::move(values));
    return *this;
  }
  BoxedVector& operator=(std::initializer_list<T> values) {
    Set(Vector(values));
    return *this;
  }
  ~BoxedVector() = default;

  // The vector itself; the writing form makes it.
  const Vector& get() const { return p_ ? *p_ : Empty(); }
  Vector& get() {
    if (!p_) p_ = std::make_unique<Vector>();
    return *p_;
  }
  operator const Vector&() const { return get(); }
  operator Vector&() { return get(); }

  size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return !p_ || p_->empty(); }
  // An empty box is walked without making it (or reaching the shared empty
  // vector, whose guard a walk over every node would check each time).
  const_iterator begin() const { return p_ ? p_->cbegin() : const_iterator(); }
  const_iterator end() const { return p_ ? p_->cend() : const_iterator(); }
  iterator begin() { return p_ ? p_->begin() : iterator(); }
  iterator end() { return p_ ? p_->end() : iterator(); }
  const T& operator[](size_t i) const { return get()[i]; }
  T& operator[](size_t i) { return get()[i]; }
  const T& at(size_t i) const { return get().at(i); }
  T& at(size_t i) { return get().at(i); }
  const T& front() const { return get().front(); }
  T& front() { return get().front(); }
  const T& back() const { return get().back(); }
  T& back() { return get().back(); }

  void push_back(const T& value) { get().push_back(value); }
  void push_back(T&& value) { get().push_back(std::move(value)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    return get().emplace_back(std::forward<Args>(args)...);
  }
  template <class... Args>
  void assign(Args&&... args) {
    get().assign(std::forward<Args>(args)...);
  }
  void reserve(size_t n) { get().reserve(n); }
  void clear() { p_.reset(); }

  friend bool operator==(const BoxedVector& a, const BoxedVector& b) { return a.get() == b.get(); }
  friend bool operator==(const BoxedVector& a, const Vector& b) { return a.get() == b; }

 private:
  static const Vector& Empty() {
    static const Vector kEmpty;
    return kEmpty;
  }
  void Set(Vector values) {
    if (values.empty()) p_.reset();
    else p_ = std::make_unique<Vector>(std::move(values));
  }

  std::unique_ptr<Vector> p_;
};

}  // namespace host
