// Text written in place into one reused block and handed to a sink in
// pieces: the SVG writer's output. The writer's hot paths put their digits
// straight into the block, which spares the many small appends a drawing
// of a million points would otherwise cost.
#pragma once
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

namespace host {

// Takes the next piece of a text; false stops the writing.
using PieceSink = std::function<bool(std::string_view piece)>;

// The size of a piece: a few system calls' worth, large enough that writing
// costs little per byte, small enough to stay in the cache.
inline constexpr size_t kPieceBytes = size_t{1} << 18;

class PieceBuffer {
 public:
  // Without a sink the text is only kept, for a part that is written
  // before the text it goes in front of.
  explicit PieceBuffer(const PieceSink* sink = nullptr) : sink_(sink) {}
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;

  // Room for n more bytes at the end: write them there, then call
  // Commit with the end of what was written.
  char* Room(size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<size_t>(end - data_.get()); }

  PieceBuffer& operator+=(std::string_view s) {
    if (!s.empty()) {
      std::memcpy(Room(s.size()), s.data(), s.size());
      size_ += s.size();
    }
    return *this;
  }
  PieceBuffer& operator+=(char c) {
    *Room(1) = c;
    ++size_;
    return *this;
  }

  std::string_view View() const { return {data_.get(), size_}; }
  bool empty() const { return size_ == 0; }
  // False once the sink refused a piece; nothing more is handed on then.
  bool ok() const { return ok_; }

  // Hands the text on once there is a piece's worth of it.
  void MaybeFlush() {
    if (size_ >= kPieceBytes) Flush();
  }
  // Hands all the text to the sink (without one, keeps it).
  void Flush() {
    if (!sink_) return;
    if (ok_ && size_) ok_ = (*sink_)(View());
    size_ = 0;
  }
  // Empties the buffer and gives its block back.
  void Release() {
    data_.reset();
    size_ = capacity_ = 0;
  }

 private:
  static constexpr size_t kFirstBlock = size_t{1} << 12;

  // Rare once the block has its size: kept out of the appends inlined
  // into the writer's loops.
  [[gnu::noinline]] void Grow(size_t n) {
    size_t capacity = capacity_ ? capacity_ * 2 : kFirstBlock;
    if (capacity - size_ < n) capacity = size_ + n;
    auto block = std::make_unique_for_overwrite<char[]>(capacity);
    if (size_) std::memcpy(block.get(), data_.get(), size_);
    data_ = std::move(block);
    capacity_ = capacity;
  }

  const PieceSink* sink_;
  std::unique_ptr<char[]> data_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool ok_ = true;
};

}  // namespace host
