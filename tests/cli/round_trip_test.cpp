// SPDX-License-Identifier: GPL-3.0-or-later
// Export and import on synthetic executables of both editions, and every byte value through a PO file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "exchange_fixture.h"
#include "notation.h"
#include "po_file.h"
#include "po_text.h"

namespace glyphary {
namespace {

// Runs the command-line export and import end to end on synthetic game images and compares the
// resulting files byte for byte. Each case writes its images into a fresh workspace, exports a PO
// file, has msgfmt check it and imports it again. One round trip keeps the original texts and must
// write nothing; the other carries a translated copy's texts into an untouched original. The
// edition cases run both trips with the edition taken from the file name or from an option. The
// last two tests push the 256 byte values through the PO text, first in memory and then through
// files.
struct EditionCase {
    const char* Name;
    std::string FileName;
    GameEdition Edition;
    // Appended to the commands built through With; empty where the file name alone decides the
    // edition.
    std::vector<std::string> EditionArguments;
};

void PrintTo(const EditionCase& c, std::ostream* out) {
    *out << c.Name;
}

// Records that the notation cannot show exactly, or only through a PO file's own markers.
std::map<std::size_t, Bytes> AwkwardTexts() {
    // Record 0 mixes a literal '*' with 0x00, which the notation shows alike, and adds control
    // bytes. Record 1 is plain text that spells a marker and must not come back as the byte 0x0D.
    // Record 2 gives 0xFA and 0xFB the extreme parameters 0x00 and 0xFF, and ends in something
    // that looks like a printf placeholder.
    return {
        {0, {'F', '*', 'B', 0x00, 'C', 0x04, 0x98, 0xA0, 0xAD, 0x7F, 0x01, 0x1F}},
        {1, {'<', '0', 'x', '0', 'D', '>', ' ', '<', '0', 'x', '0', '4', '>'}},
        {2, {0xFA, 0x00, 'x', 0xFB, 0xFF, 0x0D, 0x0A, '%', 's'}},
    };
}

// A translated copy: other game codes in every record, still unambiguous.
std::map<std::size_t, Bytes> TranslatedTexts() {
    std::map<std::size_t, Bytes> texts;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        // The row number makes the texts differ, so a text landing in the wrong record shows up in
        // the comparison.
        const std::string text = "Ljhjuf " + std::to_string(row) + " \xFA\x07\x0D\x0A";
        Bytes bytes(text.begin(), text.end());
        // Cut to one byte less than the block. Row 93 has 3 bytes, so only "Lj" remains of its
        // text; Size is at least 3 in the table, so the subtraction cannot wrap.
        bytes.resize(std::min<std::size_t>(bytes.size(), BlockTable[row].Size - 1));
        texts[row] = bytes;
    }
    return texts;
}

// msgfmt's own verdict on a PO file, with the placeholders checked.
void ExpectMsgfmtAccepts(const Workspace& work, const std::string& po) {
    const std::string msgfmt = GLYPHARY_MSGFMT_PATH;
#ifdef _WIN32
    // msgfmt is Linux's tool, asked there; the rest of each case runs here too.
    static_cast<void>(work);
    // Both parameters are used only below the return, so the casts keep the compiler from warning
    // about them here.
    static_cast<void>(po);
    return;
#endif
    // The compiled catalog is thrown away, only the verdict counts. Error output goes to a log in
    // the workspace so that it can be shown on failure and searched for warnings.
    const std::string command =
        "'" + msgfmt + "' -c --check-format -o /dev/null '" + po + "' 2>'" + work.PathOf("msgfmt.log") + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << Workspace::ReadText(work.PathOf("msgfmt.log"));
    // msgfmt can warn and still exit with 0, so the log must be empty as well.
    EXPECT_EQ(Workspace::ReadText(work.PathOf("msgfmt.log")), "") << "msgfmt warns";
}

// Every msgstr set to its msgid, as a translator who keeps the original text would leave it.
void KeepOriginals(const std::string& po) {
    // A failed ASSERT leaves only this helper, not the test that called it.
    PoReadResult read = ReadPoFile(po);
    ASSERT_TRUE(read.Ok);
    for (PoEntry& entry : read.Catalog.Entries) {
        entry.Msgstr = entry.Msgid;
    }
    // WritePoFile reports success as an empty string and a failure as its message.
    ASSERT_EQ(WritePoFile(read.Catalog, po), "");
}

class EditionRoundTripTest : public ::testing::TestWithParam<EditionCase> {
protected:
    // Works on its own copy of the list and puts the edition option behind the command's other
    // arguments.
    std::vector<std::string> With(std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(), GetParam().EditionArguments.begin(),
                         GetParam().EditionArguments.end());
        return arguments;
    }
};

TEST_P(EditionRoundTripTest, ExportThenImportChangesNoByte) {
    const EditionCase& c = GetParam();
    const Workspace work;
    const Bytes image = GameImage(c.Edition, AwkwardTexts());
    const std::string exe = work.Write(c.FileName, image);

    ASSERT_EQ(RunCli(work.PathOf(""), With({"export", c.FileName, "-o", "game.po"})).Status, 0);
    ExpectMsgfmtAccepts(work, work.PathOf("game.po"));
    KeepOriginals(work.PathOf("game.po"));
    // Checked a second time because msgfmt can compare placeholders only once msgstr is filled in.
    ExpectMsgfmtAccepts(work, work.PathOf("game.po"));

    // The first import writes nothing, so the second layout starts from the same file.
    for (const char* layout : {"new", "none"}) {
        const Outcome imported =
            RunCli(work.PathOf(""), With({"import", c.FileName, "game.po", "--layout", layout}));
        EXPECT_EQ(imported.Status, 0) << imported.Output;
        // The exact message shows that the import recognised unchanged texts. Encoding them again
        // would not do: the '*' in record 0 would become 0x00.
        EXPECT_EQ(imported.Output, "glyphary-cli: every record already holds its text; nothing written to " +
                                       c.FileName + "\n");
        EXPECT_EQ(Workspace::Read(exe), image);
    }
}

TEST_P(EditionRoundTripTest, TranslationExportedAndImportedIntoTheOriginalGivesTheTranslatedBlocks) {
    const EditionCase& c = GetParam();
    const Workspace work;
    const Bytes original = GameImage(c.Edition);
    const Bytes translated = GameImage(c.Edition, TranslatedTexts());
    work.Write(c.FileName, original);
    work.Write("translated.bin", translated);
    // The import goes into this copy, so the file that was exported from stays as it was.
    const std::string copy = work.Write("copy-" + c.FileName, original);

    const Outcome exported = RunCli(
        work.PathOf(""), With({"export", c.FileName, "--translation", "translated.bin", "-o", "ru.po"}));
    ASSERT_EQ(exported.Status, 0) << exported.Output;
    ExpectMsgfmtAccepts(work, work.PathOf("ru.po"));
    const std::string po = Workspace::ReadText(work.PathOf("ru.po"));
    // Row 1 holds "Ljhjuf 1 " and the bytes FA 07 0D 0A. The Latin codes come out as the Cyrillic
    // letters the game shows for them, 0xFA takes the 7 as its parameter, and the line end becomes
    // two markers.
    EXPECT_NE(po.find("msgstr \"Дорога 1 <0xFA=7><0x0D><0x0A>\""), std::string::npos) << "in Russian letters";

    std::vector<std::string> import = {"import", "copy-" + c.FileName, "ru.po"};
    // "copy-ACD.EXE" is not the bare name ACD.EXE and would be taken for the other edition. Where
    // EditionArguments is set, With adds the option below, so it is given just once either way.
    if (c.EditionArguments.empty()) {  // the copy's name must not change the edition
        import.insert(import.end(), {"--edition", c.Edition == GameEdition::EditionAcd ? "acd" : "a"});
    }
    const Outcome imported = RunCli(work.PathOf(""), With(import));
    ASSERT_EQ(imported.Status, 0) << imported.Output;
    EXPECT_EQ(Workspace::Read(copy), translated) << "every block translated, nothing else touched";
}

// The third case has a file name that does not select its edition, so it passes only if the option
// is obeyed.
INSTANTIATE_TEST_SUITE_P(
    Editions, EditionRoundTripTest,
    ::testing::Values(EditionCase{"A", "A.EXE", GameEdition::EditionA, {}},
                      EditionCase{"Acd", "ACD.EXE", GameEdition::EditionAcd, {}},
                      EditionCase{
                          "AcdByOption", "acd-orig.exe", GameEdition::EditionAcd, {"--edition", "acd"}}),
    [](const ::testing::TestParamInfo<EditionCase>& info) { return info.param.Name; });

TEST(ByteValueTest, EveryByteComesBackFromItsPoTextAndThePoTextHoldsNoControlCharacter) {
    for (int value = 0; value < 256; ++value) {
        const auto byte = static_cast<std::uint8_t>(value);
        // The tested byte sits between two plain letters. After 0xFA or 0xFB the 'k' is read as
        // the parameter, so checking it at the end shows that the parameter survived too.
        BlockBuffer block = NewTextBlock(6);
        block.Data[0] = 'a';
        block.Data[1] = byte;
        block.Data[2] = 'k';
        const std::string po = ExportedOriginal(block);
        for (const char c : po) {
            // The cast matters where char is signed: the UTF-8 bytes of Cyrillic letters would be
            // negative there and count as below 0x20.
            EXPECT_FALSE(static_cast<std::uint8_t>(c) < 0x20 || c == 0x7F) << "byte " << value << ": " << po;
        }
        // These three characters are invisible or easily lost in an editor. Their UTF-8 bytes are
        // all 0x80 or higher, so the loop above would let them through.
        EXPECT_EQ(po.find("\u0098"), std::string::npos) << value;
        EXPECT_EQ(po.find("\u00A0"), std::string::npos) << value;
        EXPECT_EQ(po.find("\u00AD"), std::string::npos) << value;

        const Cp1251Conversion text = Utf8ToCp1251(po);
        ASSERT_TRUE(text.Valid && text.Missing.empty()) << value;
        // A fresh block, so that a byte the encoder failed to write cannot pass as a leftover of
        // the first one.
        BlockBuffer stored = NewTextBlock(6);
        EncodeBlock(ExpandPoMarkers(text.Text), stored);
        const std::uint8_t expected = byte == '*' ? 0x00 : byte;  // the notation shows 0x2A as "*"
        EXPECT_EQ(stored.Data[1], expected) << "byte " << value << " as " << po;
        EXPECT_EQ(stored.Data[2], 'k') << value;
    }
}

TEST(ByteValueTest, ARecordOfEveryByteValueGoesThroughMsgfmtAndBackIntoAnotherFile) {
    Bytes all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<std::uint8_t>(value));
        // Each value takes two bytes, so value v lies at index 2 * v and the record is 512 bytes
        // long, which fits the 1347 bytes of row 0.
        all.push_back('k');  // the parameter of 0xFA and 0xFB, a plain letter after the others
    }
    const Workspace work;
    work.Write("A.EXE", GameImage(GameEdition::EditionA, {{0, all}}));
    const std::string other = work.Write("B.EXE", GameImage(GameEdition::EditionA));
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "A.EXE", "-o", "all.po"}).Status, 0);
    ExpectMsgfmtAccepts(work, work.PathOf("all.po"));
    // The text of every byte value, as msgfmt accepted it, becomes the translation of B.EXE's record 0.
    const PoReadResult allPo = ReadPoFile(work.PathOf("all.po"));
    ASSERT_TRUE(allPo.Ok);
    ASSERT_EQ(RunCli(work.PathOf(""), {"export", "B.EXE", "-o", "b.po"}).Status, 0);
    PoReadResult otherPo = ReadPoFile(work.PathOf("b.po"));
    ASSERT_TRUE(otherPo.Ok);
    // Only msgstr changes; msgid stays the original text of B.EXE.
    otherPo.Catalog.Entries[0].Msgstr = allPo.Catalog.Entries[0].Msgid;
    ASSERT_EQ(WritePoFile(otherPo.Catalog, work.PathOf("b.po")), "");
    ExpectMsgfmtAccepts(work, work.PathOf("b.po"));

    const Outcome imported = RunCli(work.PathOf(""), {"import", "B.EXE", "b.po", "--layout", "none"});
    ASSERT_EQ(imported.Status, 0) << imported.Output;
    Bytes expected = BlockIn(GameImage(GameEdition::EditionA, {{0, all}}), GameEdition::EditionA, 0);
    // '*' is 0x2A, or 42, so its byte lies at index 84. It shares its notation with 0x00 and is
    // stored as 0x00.
    expected[std::size_t{'*'} * 2] = 0x00;
    EXPECT_EQ(BlockIn(Workspace::Read(other), GameEdition::EditionA, 0), expected);
}

}  // namespace
}  // namespace glyphary
