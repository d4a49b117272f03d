#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace riapri::warehouse {

// A table from text keys to values of type V, for one pass over many rows
// that each look up a key: open addressing over a power-of-two array of
// hashes, so that a lookup costs one probe of that array and one visit of
// the item, without the divisions and node chains of std::unordered_map.
// Items are never removed.
template <typename V>
class CodeTable {
 public:
  // The value of `key`, inserted value-initialised when it is new.
  V& operator[](std::string_view key) {
    if ((items_.size() + 1) * 2 > slots_.size()) grow();
    const std::uint64_t h = hash(key);
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      Slot& slot = slots_[s];
      if (slot.item == 0) {
        items_.push_back({std::string(key), V{}});
        slot = {h, static_cast<std::uint32_t>(items_.size())};
        return items_.back().value;
      }
      if (slot.hash == h) {
        Item& item = items_[slot.item - 1];
        if (item.key == key) return item.value;
      }
    }
  }

  // The value of `key`, or null when it has none.
  const V* find(std::string_view key) const {
    if (items_.empty()) return nullptr;
    const std::uint64_t h = hash(key);
    for (std::size_t s = h & mask_;; s = (s + 1) & mask_) {
      const Slot& slot = slots_[s];
      if (slot.item == 0) return nullptr;
      if (slot.hash == h) {
        const Item& item = items_[slot.item - 1];
        if (item.key == key) return &item.value;
      }
    }
  }

  std::size_t size() const { return items_.size(); }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    std::uint32_t item = 0;  // index into items_ plus one; 0 for a free slot
  };
  struct Item {
    std::string key;
    V value;
  };

  static std::uint64_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  // Doubles the slots and places every item again.
  void grow() {
    const std::size_t n = slots_.empty() ? 1024 : slots_.size() * 2;
    std::vector<Slot> slots(n);
    mask_ = n - 1;
    for (const Slot& old : slots_) {
      if (old.item == 0) continue;
      std::size_t s = old.hash & mask_;
      while (slots[s].item != 0) s = (s + 1) & mask_;
      slots[s] = old;
    }
    slots_.swap(slots);
  }

  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::vector<Item> items_;
};

}  // namespace riapri::warehouse
