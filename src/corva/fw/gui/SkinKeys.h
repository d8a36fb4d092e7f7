#pragma once
// The values of a skin file by full key ("root/a/@b"). The bytes of every key
// and value live in one block, the entries in the order their keys were first
// read, and an open-addressing index finds them: filling it from a large
// file costs no allocation per key. A key read again takes the later value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corva {
namespace fw {

class SkinKeys {
public:
    // One key and its value; valid until the keys change.
    struct Entry {
        std::string_view first;
        std::string_view second;
    };

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = Entry;

        const_iterator() = default;
        Entry operator*() const { return owner_->entry(index_); }
        // The entry, held by the iterator.
        const Entry* operator->() const
        {
            current_ = owner_->entry(index_);
            return &current_;
        }
        const_iterator& operator++()
        {
            ++index_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++index_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return index_ == other.index_; }
        bool operator!=(const const_iterator& other) const { return index_ != other.index_; }

    private:
        friend class SkinKeys;
        const_iterator(const SkinKeys* owner, size_t index) : owner_(owner), index_(index) {}
        const SkinKeys* owner_ = nullptr;
        size_t index_ = 0;
        mutable Entry current_;
    };

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, entries_.size()); }

    const_iterator find(std::string_view key) const
    {
        const size_t at = slot_of(key, hash(key));
        return at == npos || !slots_[at] ? end() : const_iterator(this, slots_[at] - 1);
    }
    size_t count(std::string_view key) const { return find(key) == end() ? 0 : 1; }
    // The value of the key; std::out_of_range when there is none.
    std::string_view at(std::string_view key) const
    {
        const const_iterator it = find(key);
        if (it == end())
            throw std::out_of_range("SkinKeys::at");
        return (*it).second;
    }

    // Room for about this many entries and bytes of keys and values, made at once.
    void reserve(size_t entries, size_t bytes)
    {
        entries_.reserve(entries);
        bytes_.reserve(bytes);
        size_t slots = 64;
        while (slots < 2 * entries)
            slots *= 2;
        if (slots > slots_.size())
            rehash(slots);
    }

    // Enters the key with the value, or gives a key already there the value.
    // std::length_error past 4 GiB of keys and values.
    void set(std::string_view key, std::string_view value)
    {
        if ((entries_.size() + 1) * 2 > slots_.size())
            rehash(slots_.empty() ? 64 : slots_.size() * 2);
        if (bytes_.size() + key.size() + value.size() > UINT32_MAX)
            throw std::length_error("SkinKeys::set");
        const uint32_t h = hash(key);
        const size_t at = slot_of(key, h);
        if (slots_[at]) {
            Stored& e = entries_[slots_[at] - 1];
            e.value_offset = uint32_t(bytes_.size());
            e.value_size = uint32_t(value.size());
            bytes_.append(value);
            return;
        }
        Stored e;
        e.hash = h;
        e.key_offset = uint32_t(bytes_.size());
        e.key_size = uint32_t(key.size());
        bytes_.append(key);
        e.value_offset = uint32_t(bytes_.size());
        e.value_size = uint32_t(value.size());
        bytes_.append(value);
        entries_.push_back(e);
        slots_[at] = uint32_t(entries_.size());
    }

    void clear()
    {
        bytes_.clear();
        entries_.clear();
        slots_.clear();
    }

private:
    static constexpr size_t npos = size_t(-1);

    struct Stored {
        uint32_t hash;
        uint32_t key_offset, key_size;
        uint32_t value_offset, value_size;
    };

    static uint32_t hash(std::string_view key) { return uint32_t(std::hash<std::string_view>()(key)); }

    Entry entry(size_t index) const
    {
        const Stored& e = entries_[index];
        const std::string_view all(bytes_);
        return Entry{all.substr(e.key_offset, e.key_size), all.substr(e.value_offset, e.value_size)};
    }

    // The slot holding the key, else the empty slot where it would go; npos
    // while there are no slots.
    size_t slot_of(std::string_view key, uint32_t h) const
    {
        if (slots_.empty())
            return npos;
        const size_t mask = slots_.size() - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const uint32_t s = slots_[at];
            if (!s)
                return at;
            const Stored& e = entries_[s - 1];
            if (e.hash == h && std::string_view(bytes_).substr(e.key_offset, e.key_size) == key)
                return at;
        }
    }

    // The number of slots (a power of two), every entry placed again.
    void rehash(size_t count)
    {
        std::vector<uint32_t> slots(count, 0u);
        const size_t mask = slots.size() - 1;
        for (size_t i = 0; i < entries_.size(); ++i) {
            size_t at = entries_[i].hash & mask;
            while (slots[at])
                at = (at + 1) & mask;
            slots[at] = uint32_t(i + 1);
        }
        slots_.swap(slots);
    }

    std::string bytes_;
    std::vector<Stored> entries_;
    std::vector<uint32_t> slots_;  // entry index + 1, 0 when empty
};

} // namespace fw
} // namespace corva
