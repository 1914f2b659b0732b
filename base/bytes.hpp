#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace base {

using Bytes = std::vector<std::uint8_t>;

// Immutable bytes: held here, or lent by an owner that keeps them readable for as long as this
// lives (a mapped file, say), so that a large file need not be copied into memory to be read.
class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(Bytes held)
      : held_(std::move(held)), data_(held_.data()), size_(held_.size()) {}
  ByteBuffer(const std::uint8_t* data, std::size_t size, std::shared_ptr<const void> owner)
      : data_(data), size_(size), owner_(std::move(owner)) {}
  ByteBuffer(const ByteBuffer& other)
      : held_(other.held_),
        data_(other.owner_ ? other.data_ : held_.data()),
        size_(other.size_),
        owner_(other.owner_) {}
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint8_t* begin() const { return data_; }
  const std::uint8_t* end() const { return data_ + size_; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
#if __cplusplus >= 202002L
  operator std::span<const std::uint8_t>() const { return {data_, size_}; }
#endif
  // A vector of the bytes' own, for code that needs one.
  Bytes copy() const { return Bytes(begin(), end()); }
  // The held bytes taken out, leaving this empty: for their only owner, once readers are done.
  Bytes release() {
    data_ = nullptr;
    size_ = 0;
    return std::move(held_);
  }
  // Whether the bytes are lent rather than held.
  bool lent() const { return owner_ != nullptr; }

  friend bool operator==(const ByteBuffer& a, const ByteBuffer& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const ByteBuffer& a, const Bytes& b) {
    return a.size_ == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  Bytes held_;
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::shared_ptr<const void> owner_;
};

// Immutable bytes shared between the document, workers and marks; replaced whole, never edited.
using SharedBytes = std::shared_ptr<const ByteBuffer>;

inline SharedBytes share(Bytes bytes) {
  return std::make_shared<const ByteBuffer>(std::move(bytes));
}

inline SharedBytes share(std::string_view text) { return share(Bytes(text.begin(), text.end())); }

// Bytes lent by `owner`, which stays alive as long as the shared bytes do.
inline SharedBytes share_lent(const std::uint8_t* data, std::size_t size,
                              std::shared_ptr<const void> owner) {
  return std::make_shared<const ByteBuffer>(data, size, std::move(owner));
}

// Identity first, so comparing a picture with itself never reads its bytes.
inline bool same_bytes(const SharedBytes& a, const SharedBytes& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

inline std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::string_view as_text(const ByteBuffer& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace base
