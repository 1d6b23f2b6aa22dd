// Helpers shared by the core suites.
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "cp1251.h"

namespace glyphary {

TextBlock BlockOf(const Bytes& bytes) {
    TextBlock block = NewTextBlock(static_cast<std::uint32_t>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), block.Data.get());
    return block;
}

Bytes BytesOf(const TextBlock& block) {
    if (!block.Data) {
        return {};
    }
    return Bytes(block.Data.get(), block.Data.get() + block.Size);
}

std::string Cp(std::u16string_view text) {
    return Utf16ToCp1251(text);
}

std::string Hex(std::string_view bytes) {
    std::string out;
    std::array<char, 4> buffer{};
    for (const char c : bytes) {
        std::snprintf(buffer.data(), buffer.size(), "%02X ",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += buffer.data();
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

void PrintTo(const TextBlock& block, std::ostream* out) {
    *out << "TextBlock{Size " << block.Size << ", FileOffset " << block.FileOffset << ", Data ";
    const Bytes bytes = BytesOf(block);
    *out << Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())) << "}";
}

}  // namespace glyphary
