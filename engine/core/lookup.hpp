#pragma once
// A hash map used only to look keys up. It is never iterated, so its hashing
// order never reaches a list, a checksum or a file.

#include <functional>
#include <unordered_map>

namespace engine_core::lookup {

template <typename Key, typename Value, typename Hash = std::hash<Key>>
class LookupMap {
public:
    Value* find(const Key& key) {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    const Value* find(const Key& key) const {
        auto it = map_.find(key);
        return it == map_.end() ? nullptr : &it->second;
    }
    bool contains(const Key& key) const { return map_.count(key) != 0; }
    /// Inserts or replaces; returns true when the key was new.
    bool insert(const Key& key, Value value) {
        return map_.insert_or_assign(key, std::move(value)).second;
    }
    bool erase(const Key& key) { return map_.erase(key) != 0; }
    void clear() { map_.clear(); }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    void reserve(std::size_t n) { map_.reserve(n); }

private:
    std::unordered_map<Key, Value, Hash> map_;
};

}  // namespace engine_core::lookup
