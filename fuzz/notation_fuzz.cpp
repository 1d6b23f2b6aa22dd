// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the marker notation: DecodeBlock, EncodeBlock, EncodedLength and StoreBlockText.
//
// Input: two bytes of block size (2 to 2048), one mode byte, then the rest. With bit 0 of the mode
// set, the block's first bytes come from the rest and the text is what remains; otherwise the whole
// rest is the text and the block holds the text's bytes over and over. With bit 1 set the block is
// one of the two the notation has no room in: Size 0 or 1, from the size's lowest bit.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "block_bytes.h"
#include "fuzz_check.h"
#include "notation.h"
#include "text_block.h"

using namespace glyphary;
using glyphary::testkit::BytesOf;

namespace {

constexpr std::uint32_t MinBlockSize = 2;
constexpr std::uint32_t MaxBlockSize = 2048;
constexpr std::size_t GuardSize = 16;

// A block whose buffer sits between guard bytes, so that a stray write shows also without ASan.
class GuardedBlock {
public:
    GuardedBlock(std::uint32_t size, const std::vector<std::uint8_t>& bytes, std::uint8_t guard)
        : Storage(size + 2 * GuardSize, guard), Guard(guard) {
        std::copy(bytes.begin(), bytes.end(), Storage.begin() + GuardSize);
        Block.Data = Storage.data() + GuardSize;
        Block.Size = size;
        Block.FileOffset = 0x1234;
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    GuardedBlock(GuardedBlock&&) = delete;
    GuardedBlock& operator=(GuardedBlock&&) = delete;
    ~GuardedBlock() = default;

    bool Intact() const {
        const auto isGuard = [this](std::uint8_t b) { return b == Guard; };
        return Block.Data == Storage.data() + GuardSize && Block.Size + 2 * GuardSize == Storage.size() &&
               Block.FileOffset == 0x1234 &&
               std::all_of(Storage.begin(), Storage.begin() + GuardSize, isGuard) &&
               std::all_of(Storage.end() - GuardSize, Storage.end(), isGuard);
    }

    TextBlock Block;

private:
    std::vector<std::uint8_t> Storage;
    std::uint8_t Guard;
};

std::vector<std::uint8_t> Encoded(std::string_view text, std::uint32_t size) {
    BlockBuffer block = NewTextBlock(size);
    EncodeBlock(text, block);
    return BytesOf(block);
}

// The display written out plainly from the notation's rules, to hold DecodeBlock against: bytes 0 to
// Size - 2; 0xFA and 0xFB with the next byte (the terminator, at the end) in decimal; "*" for zero;
// the fourteen fixed markers in upper-case hex; every other byte as itself.
std::string ReferenceDecode(const std::vector<std::uint8_t>& bytes) {
    static constexpr std::array<std::uint8_t, 14> Marked = {0x08, 0x09, 0x0A, 0x0D, 0x60, 0xC0, 0xD4,
                                                            0xD6, 0xD8, 0xF8, 0xFC, 0xFD, 0xFE, 0xFF};
    static constexpr std::string_view Hex = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        const std::uint8_t b = bytes[i];
        if (b == 0xFA || b == 0xFB) {
            text += b == 0xFA ? "<0xFA=" : "<0xFB=";
            text += std::to_string(bytes[i + 1]);
            text += '>';
            ++i;
        } else if (b == 0x00) {
            text += '*';
        } else if (std::find(Marked.begin(), Marked.end(), b) != Marked.end()) {
            text += "<0x";
            text += Hex[b >> 4];
            text += Hex[b & 0x0F];
            text += '>';
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

// Blocks of Size 0 and 1 have no place for text: nothing is shown, the store leaves a Size 0 block
// alone and only zeroes the terminator of a Size 1 block, and the meter still counts the text.
void CheckTinyBlock(std::string_view text, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    GuardedBlock shown(size, bytes, 0xFA);
    GLYPHARY_FUZZ_CHECK(DecodeBlock(shown.Block).empty());
    GuardedBlock encoded(size, bytes, 0xA5);
    EncodeBlock(text, encoded.Block);
    GLYPHARY_FUZZ_CHECK(encoded.Intact());
    GLYPHARY_FUZZ_CHECK(size == 0 || encoded.Block.Data[0] == 0x00);
    GuardedBlock stored(size, bytes, 0xA5);
    StoreBlockText(text, stored.Block);
    GLYPHARY_FUZZ_CHECK(stored.Intact());
    GLYPHARY_FUZZ_CHECK(size == 0 || stored.Block.Data[0] == 0x00);
    static_cast<void>(EncodedLength(text));
}

bool AllZero(const std::uint8_t* begin, const std::uint8_t* end) {
    return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

// DecodeBlock reads bytes 0 to Size - 1 and nothing else, changes nothing, and the text it gives is
// the one StoreBlockText recognises as unedited. The blocks copied from bytes are exactly as large as
// their bytes, so that ASan sees any access past them.
void CheckDecode(const std::vector<std::uint8_t>& bytes) {
    const BlockBuffer exact = TextBlockOf(bytes);
    const std::string shown = DecodeBlock(exact);
    GLYPHARY_FUZZ_CHECK(BytesOf(exact) == bytes);
    GLYPHARY_FUZZ_CHECK(shown == ReferenceDecode(bytes));

    // Guards of two values around the same bytes: a read past the block would change the text.
    for (const std::uint8_t guard : {std::uint8_t{0x00}, std::uint8_t{0xFA}}) {
        const GuardedBlock guarded(static_cast<std::uint32_t>(bytes.size()), bytes, guard);
        GLYPHARY_FUZZ_CHECK(DecodeBlock(guarded.Block) == shown);
    }

    BlockBuffer stored = TextBlockOf(bytes);
    StoreBlockText(shown, stored);
    std::vector<std::uint8_t> expected = bytes;
    expected.back() = 0x00;
    GLYPHARY_FUZZ_CHECK(BytesOf(stored) == expected);
}

void CheckEncode(std::string_view text, const std::vector<std::uint8_t>& before) {
    const auto size = static_cast<std::uint32_t>(before.size());

    BlockBuffer exact = TextBlockOf(before);
    EncodeBlock(text, exact);
    const std::vector<std::uint8_t> written = BytesOf(exact);

    GuardedBlock guarded(size, before, 0xA5);
    EncodeBlock(text, guarded.Block);
    GLYPHARY_FUZZ_CHECK(guarded.Intact());
    GLYPHARY_FUZZ_CHECK(BytesOf(guarded.Block) == written);

    // The same text with one more 'A': no marker ends in 'A', so the text's own units stay as they
    // are and the 'A' lands right after them, unless a CR at the very end swallows it (then a second
    // 'A' lands there). Where it lands is the exact number of bytes the text stands for.
    const std::uint32_t length = EncodedLength(text);
    std::string marked(text);
    marked += 'A';
    const std::uint32_t markedLength = EncodedLength(marked);
    GLYPHARY_FUZZ_CHECK(markedLength == length + 1 || markedLength == length);
    if (markedLength == length) {
        marked += 'A';
        GLYPHARY_FUZZ_CHECK(EncodedLength(marked) == length + 1);
    }
    const std::vector<std::uint8_t> roomy = Encoded(marked, length + 2);
    GLYPHARY_FUZZ_CHECK(roomy[length] == 'A' && roomy[length + 1] == 0x00);

    // A small block takes the first Size - 1 of those bytes (a parameter marker cut after its lead
    // byte included), zeros after them and the terminator.
    const std::size_t kept = std::min<std::size_t>(length, size - 1);
    GLYPHARY_FUZZ_CHECK(std::equal(written.begin(), written.begin() + kept, roomy.begin()));
    GLYPHARY_FUZZ_CHECK(AllZero(written.data() + kept, written.data() + written.size()));

    // Shown and stored again, the bytes come back, unless the text's line breaks joined plain
    // characters into the spelling of a marker ("<", CR LF, "0x0D>"). One more round changes nothing.
    const std::vector<std::uint8_t> again = Encoded(DecodeBlock(exact), size);
    if (text.find('\r') == std::string_view::npos) {
        GLYPHARY_FUZZ_CHECK(again == written);
    }
    const BlockBuffer againBlock = TextBlockOf(again);
    GLYPHARY_FUZZ_CHECK(Encoded(DecodeBlock(againBlock), size) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint8_t mode = data[2];
    const bool tiny = (mode & 2) != 0;
    const std::uint32_t blockSize =
        tiny ? data[0] & 1U
             : MinBlockSize +
                   static_cast<std::uint32_t>(data[0] | (data[1] << 8)) % (MaxBlockSize - MinBlockSize + 1);
    const std::uint8_t* rest = data + 3;
    std::size_t restSize = size - 3;

    std::vector<std::uint8_t> blockBytes(blockSize, 0);
    if ((mode & 1) != 0) {
        const std::size_t taken = std::min<std::size_t>(blockSize, restSize);
        std::copy_n(rest, taken, blockBytes.begin());
        rest += taken;
        restSize -= taken;
    } else if (restSize > 0) {
        for (std::size_t i = 0; i < blockSize; ++i) {
            blockBytes[i] = rest[i % restSize];
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(rest), restSize);

    if (tiny) {
        CheckTinyBlock(text, blockBytes);
        return 0;
    }
    CheckDecode(blockBytes);
    CheckEncode(text, blockBytes);
    return 0;
}
