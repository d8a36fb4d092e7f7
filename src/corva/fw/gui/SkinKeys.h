#pragma once
// The values of a skin file by full key ("root/a/@b"). The bytes of every key
// and value, the entries in the order their keys were first read and the
// open-addressing index that finds them share one block: filling it from a
// large file costs no allocation per key. A key read again takes the later
// value.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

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

    SkinKeys() = default;
    SkinKeys(const SkinKeys&) = delete;
    SkinKeys& operator=(const SkinKeys&) = delete;

    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, count_); }

    const_iterator find(std::string_view key) const
    {
        const size_t at = slot_of(key, hash(key));
        return at == npos || !slots()[at] ? end() : const_iterator(this, slots()[at] - 1);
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
        if (entries > entry_capacity_ || bytes > byte_capacity_)
            regrow(std::max(entries, entry_capacity_), std::max(bytes, byte_capacity_));
    }

    // Enters the key with the value, or gives a key already there the value.
    // std::length_error past 4 GiB of keys and values.
    void set(std::string_view key, std::string_view value)
    {
        if (byte_size_ + key.size() + value.size() > UINT32_MAX)
            throw std::length_error("SkinKeys::set");
        if (count_ + 1 > entry_capacity_ || byte_size_ + key.size() + value.size() > byte_capacity_)
            regrow(std::max(count_ + 1, 2 * entry_capacity_),
                   std::max(byte_size_ + key.size() + value.size(), 2 * byte_capacity_));
        const uint32_t h = hash(key);
        const size_t at = slot_of(key, h);
        if (slots()[at]) {
            Stored& e = entries()[slots()[at] - 1];
            e.value_offset = uint32_t(byte_size_);
            e.value_size = uint32_t(value.size());
            append(value);
            return;
        }
        Stored& e = entries()[count_];
        e.hash = h;
        e.key_offset = uint32_t(byte_size_);
        e.key_size = uint32_t(key.size());
        append(key);
        e.value_offset = uint32_t(byte_size_);
        e.value_size = uint32_t(value.size());
        append(value);
        ++count_;
        slots()[at] = uint32_t(count_);
    }

    void clear()
    {
        block_.reset();
        slot_count_ = entry_capacity_ = byte_capacity_ = count_ = byte_size_ = 0;
    }

private:
    static constexpr size_t npos = size_t(-1);

    struct Stored {
        uint32_t hash;
        uint32_t key_offset, key_size;
        uint32_t value_offset, value_size;
    };

    static uint32_t hash(std::string_view key) { return uint32_t(std::hash<std::string_view>()(key)); }

    // One block holds the index's slots, then the entries, then the bytes:
    // a store freed and made again reuses one piece of memory.
    uint32_t* slots() const { return reinterpret_cast<uint32_t*>(block_.get()); }
    Stored* entries() const { return reinterpret_cast<Stored*>(block_.get() + slot_count_ * sizeof(uint32_t)); }
    char* bytes() const
    {
        return block_.get() + slot_count_ * sizeof(uint32_t) + entry_capacity_ * sizeof(Stored);
    }
    void append(std::string_view text)
    {
        if (!text.empty())
            std::memcpy(bytes() + byte_size_, text.data(), text.size());
        byte_size_ += text.size();
    }

    Entry entry(size_t index) const
    {
        const Stored& e = entries()[index];
        return Entry{std::string_view(bytes() + e.key_offset, e.key_size),
                     std::string_view(bytes() + e.value_offset, e.value_size)};
    }

    // The slot holding the key, else the empty slot where it would go; npos
    // while there are no slots.
    size_t slot_of(std::string_view key, uint32_t h) const
    {
        if (slot_count_ == 0)
            return npos;
        const size_t mask = slot_count_ - 1;
        for (size_t at = h & mask;; at = (at + 1) & mask) {
            const uint32_t s = slots()[at];
            if (!s)
                return at;
            const Stored& e = entries()[s - 1];
            if (e.hash == h && std::string_view(bytes() + e.key_offset, e.key_size) == key)
                return at;
        }
    }

    // A block for at least this many entries (64 at least; twice as many
    // slots, a power of two) and bytes; the entries and bytes move over and
    // the slots are made again.
    void regrow(size_t entries_wanted, size_t bytes_wanted)
    {
        const size_t entry_capacity = std::max<size_t>(64, entries_wanted);
        size_t slot_count = 128;
        while (slot_count < 2 * entry_capacity)
            slot_count *= 2;
        const size_t byte_capacity = std::max<size_t>(4096, bytes_wanted);
        std::unique_ptr<char[]> block(
            new char[slot_count * sizeof(uint32_t) + entry_capacity * sizeof(Stored) + byte_capacity]);
        uint32_t* new_slots = reinterpret_cast<uint32_t*>(block.get());
        Stored* new_entries = reinterpret_cast<Stored*>(block.get() + slot_count * sizeof(uint32_t));
        char* new_bytes = block.get() + slot_count * sizeof(uint32_t) + entry_capacity * sizeof(Stored);
        if (count_)
            std::memcpy(new_entries, entries(), count_ * sizeof(Stored));
        if (byte_size_)
            std::memcpy(new_bytes, bytes(), byte_size_);
        std::fill(new_slots, new_slots + slot_count, 0u);
        const size_t mask = slot_count - 1;
        for (size_t i = 0; i < count_; ++i) {
            size_t at = new_entries[i].hash & mask;
            while (new_slots[at])
                at = (at + 1) & mask;
            new_slots[at] = uint32_t(i + 1);
        }
        block_ = std::move(block);
        slot_count_ = slot_count;
        entry_capacity_ = entry_capacity;
        byte_capacity_ = byte_capacity;
    }

    std::unique_ptr<char[]> block_;
    size_t slot_count_ = 0, entry_capacity_ = 0, byte_capacity_ = 0;
    size_t count_ = 0, byte_size_ = 0;
};

} // namespace fw
} // namespace corva
