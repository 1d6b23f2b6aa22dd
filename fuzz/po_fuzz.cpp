// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target for the PO text to blocks path: any PO text is read by gettext's library, checked
// against 156 blocks and turned into the bytes of the records it changes. Whatever text the fast reader
// of well-formed PO files accepts, the library must accept with the same catalog.
//
// Input: the PO file's text. Its length picks the layout (new, old, none), so that every layout
// meets every text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "block_table.h"
#include "checks.h"
#include "fuzz_check.h"
#include "po_file.h"
#include "po_reader.h"
#include "text_block.h"

using namespace glyphary;

// A PO file that stops the library with a fatal error loses what the library had read (it must not
// return to it), and the library keeps some memory of its own for the life of the process.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:po_file_read\nleak:libgettextpo\n";
}

namespace {

// The blocks as a game file would give them: text of the game's kind, some awkward bytes, zeros.
std::span<const TextBlock> GameBlocks() {
    static BlockImage image;
    image.LayOut(GameEdition::EditionA);
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const TextBlock& block = image.Blocks()[row];
        const std::string text = "Ghbdtn %s <" + std::to_string(row) + "> *\xFA\x03\x0D\x0A\x04";
        for (std::uint32_t i = 0; i < block.Size; ++i) {
            block.Data[i] = i + 1 < block.Size ? static_cast<std::uint8_t>(text[(i + row) % text.size()]) : 0;
        }
    }
    return image.Blocks();
}

bool SameEntry(const PoEntry& a, const PoEntry& b) {
    return a.Line == b.Line && a.Context == b.Context && a.Msgid == b.Msgid && a.Msgstr == b.Msgstr &&
           a.Fuzzy == b.Fuzzy && a.Plural == b.Plural && a.Comment == b.Comment &&
           a.Reference == b.Reference && a.CFormat == b.CFormat;
}

bool SameCatalog(const PoCatalog& a, const PoCatalog& b) {
    return a.Header == b.Header && a.ObsoleteTranslations == b.ObsoleteTranslations &&
           std::equal(a.Entries.begin(), a.Entries.end(), b.Entries.begin(), b.Entries.end(), SameEntry);
}

std::vector<std::uint8_t> BytesOf(const TextBlock& block) {
    return {block.Data, block.Data + block.Size};
}

// The PO text as a file the library can open by name, without touching the disk.
class MemoryFile {
public:
    MemoryFile() : Descriptor(::memfd_create("po", 0)) {}
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(Descriptor); }

    std::string Hold(const std::uint8_t* data, std::size_t size) const {
        GLYPHARY_FUZZ_CHECK(Descriptor >= 0);
        GLYPHARY_FUZZ_CHECK(::ftruncate(Descriptor, 0) == 0);
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n =
                ::pwrite(Descriptor, data + written, size - written, static_cast<off_t>(written));
            GLYPHARY_FUZZ_CHECK(n > 0);
            written += static_cast<std::size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(Descriptor);
    }

private:
    int Descriptor;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::span<const TextBlock> blocks = GameBlocks();
    static const MemoryFile file;
    static std::vector<std::vector<std::uint8_t>> before;
    if (before.empty()) {
        for (const TextBlock& block : blocks) {
            before.push_back(BytesOf(block));
        }
    }

    const PoReadResult read = ReadPoFile(file.Hold(data, size));
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<PoCatalog> fast = ReadWellFormedPo(text); fast.has_value()) {
        const PoReadResult library = ParsePoTextByLibrary(text, "t.po");
        // The looks before the library (CP1255, NUL bytes, the number of entries) may refuse it first.
        GLYPHARY_FUZZ_CHECK(library.Ok || !library.ParseError);
        if (library.Ok) {
            GLYPHARY_FUZZ_CHECK(SameCatalog(*fast, library.Catalog));
        }
    }
    if (!read.Ok) {
        GLYPHARY_FUZZ_CHECK(!read.Errors.empty());
        return 0;
    }
    const auto layout = static_cast<LayoutChoice>(size % 3);
    const ImportPlan plan = PlanImport(read.Catalog, blocks, layout);

    // Planning changes no block; every change is one whole record, once, in order.
    for (std::size_t row = 0; row < blocks.size(); ++row) {
        GLYPHARY_FUZZ_CHECK(BytesOf(blocks[row]) == before[row]);
    }
    int previous = -1;
    for (const RecordChange& change : plan.Changes) {
        GLYPHARY_FUZZ_CHECK(change.Record > previous && change.Record < static_cast<int>(BlockRowCount));
        previous = change.Record;
        const TextBlock& block = blocks[static_cast<std::size_t>(change.Record)];
        GLYPHARY_FUZZ_CHECK(change.Bytes.size() == block.Size);
        GLYPHARY_FUZZ_CHECK(change.Bytes.back() == 0x00);
        GLYPHARY_FUZZ_CHECK(change.Bytes != before[static_cast<std::size_t>(change.Record)]);
    }
    for (const Finding& finding : plan.Findings) {
        GLYPHARY_FUZZ_CHECK(finding.Record >= -1 && finding.Record < static_cast<int>(BlockRowCount));
        GLYPHARY_FUZZ_CHECK(finding.Kind <= LastFindingKind);
    }
    return 0;
}
