// A password as nwclient holds it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text on pages of its own, locked in memory (never written to swap or the
// page file), kept out of core dumps and wiped from memory as soon as it has
// served, and when it goes.
class Secret {
public:
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    // Room for `capacity` bytes; false after `problem` says, in a few words,
    // why there is none: no memory, or memory that cannot be locked.
    bool Reserve(std::size_t capacity, std::string& problem);
    char* data() { return pages_; }
    std::size_t capacity() const { return capacity_; }
    // The text is the first `size` bytes of the room.
    void Resize(std::size_t size) { size_ = size; }
    std::string_view text() const { return {pages_ != nullptr ? pages_ : "", size_}; }
    // Zeroes the text; it is empty from then on.
    void Wipe();

private:
    char* pages_ = nullptr;
    std::size_t mapped_ = 0;
    std::size_t capacity_ = 0;
    std::size_t size_ = 0;
};

// Zeroes the bytes, in a way that the compiler keeps.
void WipeBytes(char* bytes, std::size_t size);

// What each system does for a Secret: pages of their own for `capacity`
// bytes, locked in memory and kept out of core dumps (null after `problem`
// says why there are none; `mapped` is how much was taken), and their
// release.
char* MapSecretPages(std::size_t capacity, std::size_t& mapped, std::string& problem);
void UnmapSecretPages(char* pages, std::size_t mapped);
