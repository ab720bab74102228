// A password as nwclient holds it.
#pragma once

#include <cstddef>
#include <string_view>

// Text on pages of its own, kept out of core dumps and wiped from memory as
// soon as it has served, and when it goes.
class Secret {
public:
    Secret() = default;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret();

    // Room for `capacity` bytes; false when there is none.
    bool Reserve(std::size_t capacity);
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
// bytes, kept out of core dumps or the page file (null when there are none;
// `mapped` is how much was taken), and their release.
char* MapSecretPages(std::size_t capacity, std::size_t& mapped);
void UnmapSecretPages(char* pages, std::size_t mapped);
