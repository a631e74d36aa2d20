// Texture names as the level's records hold them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text of a texture's 8-byte name field, held in the record itself, not
// as a string: at most 8 bytes, NULs included. A longer text keeps its
// first 8 bytes, all that a name field holds.
struct TextureName {
    std::array<char, 8> bytes{};
    std::uint8_t size = 0;

    TextureName() = default;
    TextureName(std::string_view text)
        : size(static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 8))) {
        std::copy_n(text.data(), size, bytes.data());
    }
    TextureName(const char* text) : TextureName(std::string_view(text)) {}
    TextureName(const std::string& text) : TextureName(std::string_view(text)) {}

    std::string_view View() const { return {bytes.data(), size}; }
    operator std::string_view() const { return View(); }
    friend bool operator==(const TextureName& name, std::string_view text) {
        return name.View() == text;
    }
};
