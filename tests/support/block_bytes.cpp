// SPDX-License-Identifier: GPL-3.0-or-later
// Blocks as byte vectors and bytes in readable form.
#include "block_bytes.h"

#include <array>
#include <cstdio>

namespace glyphary {

namespace testkit {

// Turns blocks into byte vectors, and bytes into hex or quoted text for failure output. PrintTo
// copies a block with BytesOf and passes the vector to Hex, whose vector overload views the same
// memory as characters and hands over to the string_view one. Null Data gives an empty vector
// whatever Size says, so such a block prints its size but no bytes.
Bytes BytesOf(const TextBlock& block) {
    if (!block.Data) {
        return {};
    }
    return Bytes(block.Data, block.Data + block.Size);
}

std::string Hex(std::string_view bytes, std::size_t limit) {
    std::string out;
    // Exactly two digits, a space and the terminating zero.
    std::array<char, 4> buffer{};
    for (const char c : bytes.substr(0, limit)) {
        // Going through uint8_t keeps a byte like 0xE9 from printing as FFFFFFE9 where char is
        // signed.
        std::snprintf(buffer.data(), buffer.size(), "%02X ",
                      static_cast<unsigned>(static_cast<std::uint8_t>(c)));
        out += buffer.data();
    }
    // Drops the last separator; pop_back on an empty string would be undefined.
    if (!out.empty()) {
        out.pop_back();
    }
    if (bytes.size() > limit) {
        out += " ...";
    }
    return out;
}

std::string Hex(const Bytes& bytes, std::size_t limit) {
    return Hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), limit);
}

std::string Escaped(std::string_view bytes, std::size_t limit) {
    std::string out = "\"";
    // Backslash, x, two digits and the terminating zero.
    std::array<char, 5> buffer{};
    for (const char c : bytes.substr(0, limit)) {
        const auto b = static_cast<std::uint8_t>(c);
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
            case '"':
                out += '\\';
                out += c;
                break;
            default:
                if (b >= 0x20 && b < 0x7F) {
                    out += c;
                } else {
                    std::snprintf(buffer.data(), buffer.size(), "\\x%02X", static_cast<unsigned>(b));
                    out += buffer.data();
                }
                break;
        }
    }
    out += '"';
    if (bytes.size() > limit) {
        out += "...";
    }
    return out;
}

}  // namespace testkit

void PrintTo(const TextBlock& block, std::ostream* out) {
    *out << "TextBlock{Size " << block.Size << ", FileOffset " << block.FileOffset << ", Data "
         << testkit::Hex(testkit::BytesOf(block)) << "}";
}

}  // namespace glyphary
