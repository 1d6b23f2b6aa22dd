// Fuzz target for the marker notation: DecodeBlock, EncodeBlock, EncodedLength and StoreBlockText.
//
// Input: two bytes of block size (2 to 2048), one mode byte, then the rest. With bit 0 of the mode
// set, the block's first bytes come from the rest and the text is what remains; otherwise the whole
// rest is the text and the block holds the text's bytes over and over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
        Block.Data.reset(Storage.data() + GuardSize);
        Block.Size = size;
        Block.FileOffset = 0x1234;
    }
    GuardedBlock(const GuardedBlock&) = delete;
    GuardedBlock& operator=(const GuardedBlock&) = delete;
    ~GuardedBlock() { static_cast<void>(Block.Data.release()); }  // the vector owns the bytes

    bool Intact() const {
        const auto isGuard = [this](std::uint8_t b) { return b == Guard; };
        return Block.Data.get() == Storage.data() + GuardSize &&
               Block.Size + 2 * GuardSize == Storage.size() && Block.FileOffset == 0x1234 &&
               std::all_of(Storage.begin(), Storage.begin() + GuardSize, isGuard) &&
               std::all_of(Storage.end() - GuardSize, Storage.end(), isGuard);
    }

    TextBlock Block;

private:
    std::vector<std::uint8_t> Storage;
    std::uint8_t Guard;
};

std::vector<std::uint8_t> Encoded(std::string_view text, std::uint32_t size) {
    TextBlock block = NewTextBlock(size);
    EncodeBlock(text, block);
    return BytesOf(block);
}

bool AllZero(const std::uint8_t* begin, const std::uint8_t* end) {
    return std::all_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

// DecodeBlock reads bytes 0 to Size - 1 and nothing else, changes nothing, and the text it gives is
// the one StoreBlockText recognises as unedited. The blocks copied from bytes are exactly as large as
// their bytes, so that ASan sees any access past them.
void CheckDecode(const std::vector<std::uint8_t>& bytes) {
    const TextBlock exact = TextBlockOf(bytes);
    const std::string shown = DecodeBlock(exact);
    GLYPHARY_FUZZ_CHECK(BytesOf(exact) == bytes);

    // Guards of two values around the same bytes: a read past the block would change the text.
    for (const std::uint8_t guard : {std::uint8_t{0x00}, std::uint8_t{0xFA}}) {
        const GuardedBlock guarded(static_cast<std::uint32_t>(bytes.size()), bytes, guard);
        GLYPHARY_FUZZ_CHECK(DecodeBlock(guarded.Block) == shown);
    }

    TextBlock stored = TextBlockOf(bytes);
    StoreBlockText(shown, stored);
    std::vector<std::uint8_t> expected = bytes;
    expected.back() = 0x00;
    GLYPHARY_FUZZ_CHECK(BytesOf(stored) == expected);
}

void CheckEncode(std::string_view text, const std::vector<std::uint8_t>& before) {
    const auto size = static_cast<std::uint32_t>(before.size());

    TextBlock exact = TextBlockOf(before);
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
    const TextBlock againBlock = TextBlockOf(again);
    GLYPHARY_FUZZ_CHECK(Encoded(DecodeBlock(againBlock), size) == again);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) {
        return 0;
    }
    const std::uint32_t blockSize = MinBlockSize + static_cast<std::uint32_t>(data[0] | (data[1] << 8)) %
                                                       (MaxBlockSize - MinBlockSize + 1);
    const std::uint8_t mode = data[2];
    const std::uint8_t* rest = data + 3;
    std::size_t restSize = size - 3;

    std::vector<std::uint8_t> blockBytes(blockSize, 0);
    if ((mode & 1) != 0) {
        const std::size_t taken = std::min<std::size_t>(blockSize, restSize);
        std::memcpy(blockBytes.data(), rest, taken);
        rest += taken;
        restSize -= taken;
    } else if (restSize > 0) {
        for (std::size_t i = 0; i < blockSize; ++i) {
            blockBytes[i] = rest[i % restSize];
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(rest), restSize);

    CheckDecode(blockBytes);
    CheckEncode(text, blockBytes);
    return 0;
}
