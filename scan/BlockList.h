#pragma once
// A sequence with the interface of std::vector that the found-file model
// uses, whose insertions at any index stay cheap: the elements live in blocks
// of at most kBlock, and a Fenwick tree over the blocks' sizes finds the
// block of an index in logarithmic time. An insertion moves at most one
// block's elements; reading the elements in order costs a constant per
// element (the block of the last access is remembered). Elements that are
// not trivially copyable (texts) stay where they were first stored, and the
// blocks hold their places, which move as plain bytes.
//
// revision() changes with every insertion, clear and assignment, so that an
// index kept beside the list can tell that the list was changed without it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
class BlockList {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;

  template <bool Const>
  class Iter {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = std::conditional_t<Const, const T*, T*>;
    using reference = std::conditional_t<Const, const T&, T&>;
    using List = std::conditional_t<Const, const BlockList, BlockList>;

    Iter() = default;
    Iter(List* list, std::size_t index) : list_(list), index_(index) {}
    // An iterator converts to a const_iterator, as in the standard containers.
    template <bool C, std::enable_if_t<Const && !C, int> = 0>
    Iter(const Iter<C>& other)  // NOLINT(google-explicit-constructor)
        : list_(other.list()), index_(other.index()) {}

    reference operator*() const { return (*list_)[index_]; }
    pointer operator->() const { return &(*list_)[index_]; }
    reference operator[](difference_type n) const { return (*list_)[Shifted(n)]; }
    Iter& operator++() {
      ++index_;
      return *this;
    }
    Iter operator++(int) {
      Iter was = *this;
      ++index_;
      return was;
    }
    Iter& operator--() {
      --index_;
      return *this;
    }
    Iter operator--(int) {
      Iter was = *this;
      --index_;
      return was;
    }
    Iter& operator+=(difference_type n) {
      index_ = Shifted(n);
      return *this;
    }
    Iter& operator-=(difference_type n) { return *this += -n; }
    friend Iter operator+(Iter i, difference_type n) { return i += n; }
    friend Iter operator+(difference_type n, Iter i) { return i += n; }
    friend Iter operator-(Iter i, difference_type n) { return i -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.index_ <=> b.index_; }

    std::size_t index() const { return index_; }
    List* list() const { return list_; }

   private:
    std::size_t Shifted(difference_type n) const {
      return static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
    }
    List* list_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  BlockList() = default;
  BlockList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  BlockList(const BlockList& other) { assign(other.begin(), other.end()); }
  BlockList(BlockList&& other) noexcept { swap(other); }
  BlockList& operator=(const BlockList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  BlockList& operator=(BlockList&& other) noexcept {
    BlockList moved(std::move(other));
    swap(moved);
    ++revision_;
    return *this;
  }
  BlockList& operator=(std::initializer_list<T> items) {
    assign(items.begin(), items.end());
    return *this;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint64_t revision() const { return revision_; }

  T& operator[](std::size_t i) { return Element(i); }
  const T& operator[](std::size_t i) const { return Element(i); }
  T& at(std::size_t i) { return Element(Checked(i)); }
  const T& at(std::size_t i) const { return Element(Checked(i)); }
  T& front() { return Element(0); }
  const T& front() const { return Element(0); }
  T& back() { return Element(size_ - 1); }
  const T& back() const { return Element(size_ - 1); }

  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size_}; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size_}; }
  const_iterator cbegin() const { return begin(); }
  const_iterator cend() const { return end(); }

  void clear() {
    blocks_.clear();
    store_.clear();
    tree_.assign(1, 0);
    size_ = 0;
    hitBlock_ = kNone;
    ++revision_;
  }

  void reserve(std::size_t) {}

  template <typename It>
  void assign(It first, It last) {
    clear();
    for (; first != last; ++first) push_back(*first);
  }
  void assign(std::size_t n, const T& value) {
    clear();
    for (std::size_t i = 0; i < n; ++i) push_back(value);
  }

  void push_back(T value) { InsertAt(size_, std::move(value)); }

  // For a list in ascending order: the index of the first element greater
  // than value (size() when there is none), as std::upper_bound finds it,
  // searching the blocks' first elements, then one block.
  std::size_t UpperBound(const T& value) const {
    std::size_t lo = 0;
    std::size_t hi = blocks_.size();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (value < Get(blocks_[mid].items[0]))
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo == 0) return 0;
    const Block& block = blocks_[lo - 1];
    const Slot* first = block.items.get();
    const Slot* at = std::upper_bound(first, first + block.count, value,
                                      [&](const T& v, const Slot& s) { return v < Get(s); });
    return Before(lo - 1) + static_cast<std::size_t>(at - first);
  }

  // Inserts before pos; returns an iterator to the new element.
  iterator insert(const_iterator pos, T value) {
    InsertAt(pos.index(), std::move(value));
    return {this, pos.index()};
  }

  void swap(BlockList& other) noexcept {
    std::swap(blocks_, other.blocks_);
    std::swap(store_, other.store_);
    std::swap(tree_, other.tree_);
    std::swap(size_, other.size_);
    std::swap(hitBlock_, other.hitBlock_);
    std::swap(hitStart_, other.hitStart_);
    std::swap(revision_, other.revision_);
  }

  friend bool operator==(const BlockList& a, const BlockList& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }
  friend bool operator==(const BlockList& a, const std::vector<T>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  static constexpr std::size_t kBlock = 256;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  static constexpr bool kDirect = std::is_trivially_copyable_v<T>;
  // What a block holds per element: the element, or its place in store_.
  using Slot = std::conditional_t<kDirect, T, std::uint32_t>;

  struct Block {
    std::unique_ptr<Slot[]> items;
    std::size_t count = 0;
  };

  static Block NewBlock() { return {std::make_unique<Slot[]>(kBlock), 0}; }

  std::size_t Checked(std::size_t i) const {
    if (i >= size_) throw std::out_of_range("BlockList::at");
    return i;
  }

  const T& Get(const Slot& slot) const {
    if constexpr (kDirect)
      return slot;
    else
      return store_[slot];
  }

  // The number of elements in the blocks before block b.
  std::size_t Before(std::size_t b) const {
    std::size_t n = 0;
    for (std::size_t k = b; k > 0; k -= k & (~k + 1)) n += tree_[k];
    return n;
  }

  Slot& SlotAt(std::size_t i) const {
    std::size_t b = 0;
    std::size_t start = 0;
    Locate(i, b, start);
    return blocks_[b].items[i - start];
  }
  T& Element(std::size_t i) {
    if constexpr (kDirect)
      return SlotAt(i);
    else
      return store_[SlotAt(i)];
  }
  const T& Element(std::size_t i) const { return Get(SlotAt(i)); }

  void InsertAt(std::size_t i, T value) {
    if (i > size_) throw std::out_of_range("BlockList::insert");
    if (!kDirect && store_.size() >= std::numeric_limits<std::uint32_t>::max())
      throw std::length_error("BlockList::insert");
    ++revision_;
    if (i == size_ && (blocks_.empty() || blocks_.back().count == kBlock)) {
      // Appending opens a new block when the last is full: a list filled in
      // order keeps its blocks full.
      blocks_.push_back(NewBlock());
      Rebuild();
    }
    std::size_t start = 0;
    std::size_t b = 0;
    if (i == size_) {
      b = blocks_.size() - 1;
      start = size_ - blocks_[b].count;
    } else {
      Locate(i, b, start);
      if (blocks_[b].count == kBlock) {
        Split(b);
        if (i - start >= kBlock / 2) {
          start += kBlock / 2;
          ++b;
        }
      }
    }
    Block& block = blocks_[b];
    const std::size_t at = i - start;
    std::move_backward(block.items.get() + at, block.items.get() + block.count,
                       block.items.get() + block.count + 1);
    if constexpr (kDirect) {
      block.items[at] = value;
    } else {
      block.items[at] = static_cast<std::uint32_t>(store_.size());
      store_.push_back(std::move(value));
    }
    ++block.count;
    ++size_;
    for (std::size_t k = b + 1; k < tree_.size(); k += k & (~k + 1)) ++tree_[k];
    hitBlock_ = b;
    hitStart_ = start;
  }

  // The block holding index i (< size()) and the index of its first element.
  void Locate(std::size_t i, std::size_t& b, std::size_t& start) const {
    if (hitBlock_ != kNone) {
      if (i >= hitStart_ && i - hitStart_ < blocks_[hitBlock_].count) {
        b = hitBlock_;
        start = hitStart_;
        return;
      }
      const std::size_t next = hitStart_ + blocks_[hitBlock_].count;
      if (i >= next && hitBlock_ + 1 < blocks_.size() && i - next < blocks_[hitBlock_ + 1].count) {
        b = ++hitBlock_;
        start = hitStart_ = next;
        return;
      }
    }
    // Descends the tree: the last block whose preceding elements number <= i.
    std::size_t pos = 0;
    std::size_t left = i;
    std::size_t step = 1;
    while (step * 2 < tree_.size()) step *= 2;
    for (; step > 0; step /= 2) {
      if (pos + step < tree_.size() && tree_[pos + step] <= left) {
        pos += step;
        left -= tree_[pos];
      }
    }
    b = pos;
    start = i - left;
    hitBlock_ = b;
    hitStart_ = start;
  }

  // Moves the upper half of full block b into a new block after it.
  void Split(std::size_t b) {
    Block upper = NewBlock();
    Block& lower = blocks_[b];
    std::move(lower.items.get() + kBlock / 2, lower.items.get() + kBlock, upper.items.get());
    upper.count = kBlock - kBlock / 2;
    lower.count = kBlock / 2;
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    Rebuild();
  }

  void Rebuild() {
    tree_.assign(blocks_.size() + 1, 0);
    for (std::size_t k = 1; k < tree_.size(); ++k) {
      tree_[k] += blocks_[k - 1].count;
      const std::size_t up = k + (k & (~k + 1));
      if (up < tree_.size()) tree_[up] += tree_[k];
    }
    hitBlock_ = kNone;
  }

  std::vector<Block> blocks_;
  std::deque<T> store_;  // the elements themselves unless kDirect
  std::vector<std::size_t> tree_ = std::vector<std::size_t>(1, 0);
  std::size_t size_ = 0;
  // The block of the last access (kNone when unknown) and its first index.
  mutable std::size_t hitBlock_ = kNone;
  mutable std::size_t hitStart_ = 0;
  std::uint64_t revision_ = 0;
};
