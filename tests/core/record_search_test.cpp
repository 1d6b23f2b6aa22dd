// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a text among the records: the order of matches, wrapping, letter case, the kept texts.
#include "record_search.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "connection.h"
#include "notation.h"
#include "synthetic_exe.h"
#include "test_support.h"

namespace glyphary {
namespace {

// Checks the search for a text among records at two levels. A plain search over a list of texts is
// driven by a table of starting selections and by a few single tests; then the kept, decoded texts
// of a connected file are tested. Those kept texts follow the connection only when they are
// updated, so each test stores its records first, updates, and then reads or searches. The last
// test joins both levels: the plain search over the same texts gives the answer that the search of
// the kept texts must match.
struct SearchCase {
    const char* Name;
    RecordSpan From;
    SearchDirection Direction;
    bool MatchCase;
    int Record;  // -1: no match
    std::size_t Start;
    bool Wrapped;
};

void PrintTo(const SearchCase& row, std::ostream* out) {
    *out << row.Name;
}

// Records 0 to 4; "gold" in any letter case at (0, 0), (2, 2), (2, 11) and (3, 0).
const std::array<std::string_view, 5> GoldTexts = {"gold", "", "a gold and Gold", "GOLD", "go ld"};

class FindRecordMatchTest : public ::testing::TestWithParam<SearchCase> {};

// Runs one row of the table against the five gold texts, always looking for the lower-case word,
// so the letter case of a hit depends on the row alone.
TEST_P(FindRecordMatchTest, FindsTheMatchInListOrder) {
    const SearchCase& row = GetParam();
    const std::optional<RecordMatch> match =
        FindRecordMatch(GoldTexts, "gold", row.MatchCase, row.From, row.Direction);
    if (row.Record < 0) {
        EXPECT_FALSE(match.has_value());
        return;
    }
    // Stops here when nothing was found, since the lines below read through the optional.
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->Found.Record, row.Record);
    EXPECT_EQ(match->Found.Start, row.Start);
    // End is one past the last matched character: "gold" at 2 gives 2 to 6.
    EXPECT_EQ(match->Found.End, row.Start + 4);
    EXPECT_EQ(match->Wrapped, row.Wrapped);
}

constexpr auto Next = SearchDirection::Next;
constexpr auto Previous = SearchDirection::Previous;

// From is record, start, end. Next looks from the end of the selection, so {0, 0, 0} finds the
// match at 0 while {0, 0, 4} goes on to record 2. Previous takes a match that ends no later than
// the selection's start: from {2, 15, 15} it finds 11 to 15. Starting from record -1 enters the
// list at its first or last record and does not count as a wrap. A selection past its text's end,
// such as 9 in the five characters of "go ld", is accepted and the search moves on.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindRecordMatchTest,
    ::testing::Values(SearchCase{"NextFromTheCursorFindsAMatchUnderIt", {0, 0, 0}, Next, false, 0, 0, false},
                      SearchCase{"NextSkipsTheSelectedMatch", {0, 0, 4}, Next, false, 2, 2, false},
                      SearchCase{"NextStaysInTheRecord", {2, 2, 6}, Next, false, 2, 11, false},
                      SearchCase{"NextIgnoresCase", {2, 11, 15}, Next, false, 3, 0, false},
                      SearchCase{"NextWrapsToTheFirstRecord", {3, 0, 4}, Next, false, 0, 0, true},
                      SearchCase{"NextMatchingCaseSkipsOtherCases", {2, 2, 6}, Next, true, 0, 0, true},
                      SearchCase{"PreviousStaysInTheRecord", {2, 11, 15}, Previous, false, 2, 2, false},
                      SearchCase{"PreviousSkipsTheEmptyRecord", {2, 2, 6}, Previous, false, 0, 0, false},
                      SearchCase{"PreviousWrapsToTheLastRecord", {0, 0, 4}, Previous, false, 3, 0, true},
                      SearchCase{"PreviousFromTheEndOfARecord", {2, 15, 15}, Previous, false, 2, 11, false},
                      SearchCase{"NextFromNoRecordStartsAtTheFirst", {-1, 0, 0}, Next, false, 0, 0, false},
                      SearchCase{
                          "PreviousFromNoRecordStartsAtTheLast", {-1, 0, 0}, Previous, false, 3, 0, false},
                      SearchCase{"SelectionPastTheTextEnd", {4, 9, 9}, Next, false, 0, 0, true}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.Name); });

// The selected match is the only one, so the search must go round the whole list and look again at
// the part of record 1 it had skipped. Either direction ends on the same place, reported as
// wrapped.
TEST(FindRecordMatch, TheOnlyMatchIsFoundAgainAfterAWrap) {
    const std::array<std::string_view, 3> texts = {"x", "a gold", "y"};
    for (const SearchDirection direction : {Next, Previous}) {
        const std::optional<RecordMatch> match = FindRecordMatch(texts, "gold", true, {1, 2, 6}, direction);
        ASSERT_TRUE(match.has_value());
        EXPECT_EQ(match->Found.Record, 1);
        EXPECT_EQ(match->Found.Start, 2U);
        EXPECT_TRUE(match->Wrapped);
    }
}

// An empty text matches nowhere rather than everywhere, and an empty list is accepted even though
// the selection names record 0.
TEST(FindRecordMatch, NothingForAnEmptyOrAbsentText) {
    EXPECT_FALSE(FindRecordMatch(GoldTexts, "", false, {0, 0, 0}, Next));
    EXPECT_FALSE(FindRecordMatch(GoldTexts, "silver", false, {0, 0, 0}, Next));
    EXPECT_FALSE(FindRecordMatch({}, "gold", false, {0, 0, 0}, Previous));
}

// The last word holds letters that stand outside the alphabet's main run, so folding by one fixed
// distance over that run would miss them.
TEST(FindRecordMatch, RussianLettersMatchInEitherCase) {
    const std::string upper = Cp(u"ЖИЗНЬ Ёлка ЇҐЎ");
    const std::string lower = Cp(u"жизнь ёлка їґў");
    const std::array<std::string_view, 1> texts = {upper};
    EXPECT_TRUE(FindRecordMatch(texts, lower, false, {0, 0, 0}, Next));
    EXPECT_FALSE(FindRecordMatch(texts, lower, true, {0, 0, 0}, Next));
    // Letters only: a capital's byte is never confused with an unrelated one of the same distance.
    const std::array<std::string_view, 1> signs = {"@[]^"};
    // Each sign pairs with one 32 higher, as capital and small Latin letters do: 0x40 with 0x60,
    // 0x5B with 0x7B. Folding by that distance without checking for a letter would find a match
    // here.
    EXPECT_FALSE(FindRecordMatch(signs, "`{}~", false, {0, 0, 0}, Next));
}

// A connection to a file of the 156 records whose first two hold `first` and `second`.
class ShownRecordTextsTest : public testing::Test {
protected:
    // A failed assertion here keeps the test body from running without a connection.
    void SetUp() override {
        Path = (Folder.Path() / "A.EXE").string();
        testkit::WriteFile(Path, testkit::SyntheticExe(GameEdition::EditionA, testkit::BlockFill::Distinct));
        ASSERT_TRUE(Connection.ConnectGameFile(Path).Ok);
    }
    void TearDown() override { Connection.DisconnectGameFile(); }

    // Decodes a record straight from the connection, past the kept texts, as the value these must
    // equal. A null layout shows the record without a Russian layout.
    std::string Shown(std::size_t record, const Layout* russian) const {
        return ShownRecordText(Connection.Blocks()[record], russian);
    }

    // Declared first, so it is destroyed last, after the connection that has a file open in it.
    testkit::TempFolder Folder;
    std::string Path;
    GameConnection Connection;
};

TEST_F(ShownRecordTextsTest, DecodesAgainWhatChanged) {
    Connection.StoreRecordText(0, "Ghbdtn");
    Connection.StoreRecordText(1, "Qx");
    ShownRecordTexts texts;
    texts.Update(Connection, nullptr);
    ASSERT_EQ(texts.Count(), BlockRowCount);
    EXPECT_EQ(texts.Text(0).substr(0, 6), "Ghbdtn");
    EXPECT_EQ(texts.Text(1), Shown(1, nullptr));
    EXPECT_EQ(texts.Text(2), Shown(2, nullptr));

    // Only record 1 changes between the two updates: its new text must appear while record 0 keeps
    // its own.
    Connection.StoreRecordText(1, "Qy");
    texts.Update(Connection, nullptr);
    EXPECT_EQ(texts.Text(0).substr(0, 6), "Ghbdtn");
    // The prefix proves that the new text arrived; the next check proves that the whole record was
    // decoded as a fresh decoding would.
    EXPECT_EQ(texts.Text(1).substr(0, 2), "Qy");
    EXPECT_EQ(texts.Text(1), Shown(1, nullptr));

    // No record was stored since the last update, so the change of layout alone must cause the
    // decoding. The Latin keys "Ghbdtn" give the Russian word.
    texts.Update(Connection, &NewLayout);
    EXPECT_EQ(texts.Text(0).substr(0, 6), Cp(u"Привет"));
    EXPECT_EQ(texts.Text(1), Shown(1, &NewLayout));
    // One layout replaces another here, so it is not enough to notice whether there is a layout at
    // all.
    texts.Update(Connection, &OldLayout);
    EXPECT_EQ(texts.Text(1), Shown(1, &OldLayout));
    // The folded text is the shown one in small letters, and it too follows the layout.
    EXPECT_EQ(texts.Folded(0).substr(0, 6), Cp(u"привет"));
}

TEST_F(ShownRecordTextsTest, AnotherConnectionIsDecodedAfresh) {
    ShownRecordTexts texts;
    texts.Update(Connection, nullptr);
    const std::string before = texts.Text(4);
    // The same file again, changed in between: every change count starts at zero once more.
    ASSERT_TRUE(Connection.DisconnectGameFile().Ok);
    {
        // The first connection had to be closed before this one, because a connected file refuses
        // a second connection.
        GameConnection other;
        ASSERT_TRUE(other.ConnectGameFile(Path).Ok);
        other.StoreRecordText(4, "Changed");
        DeclineAllQuestions decline;
        ASSERT_TRUE(other.SaveAllBlocks(decline, false, BackupMode::Skip).Ok);
        other.DisconnectGameFile();
    }
    ASSERT_TRUE(Connection.ConnectGameFile(Path).Ok);
    // The count equals the one seen at the first update although the bytes differ, so comparing
    // counts alone would keep the old text.
    EXPECT_EQ(Connection.ChangeCount(4), 0U);
    texts.Update(Connection, nullptr);
    EXPECT_NE(texts.Text(4), before);
    EXPECT_EQ(texts.Text(4), Shown(4, nullptr));
}

TEST_F(ShownRecordTextsTest, FindsTheSelectedRecordAsEdited) {
    Connection.StoreRecordText(0, "Ghbdtn");
    Connection.StoreRecordText(1, "ghbdtn");
    ShownRecordTexts texts;
    texts.Update(Connection, nullptr);
    // Record 0 as the editor holds it: the match moved by an edit, in the other case.
    const std::optional<RecordMatch> edited = texts.Find("GHBD", false, {0, 0, 0}, Next, "no GHBDTN");
    ASSERT_TRUE(edited.has_value());
    EXPECT_EQ(edited->Found.Record, 0);
    EXPECT_EQ(edited->Found.Start, 3U);
    // With the case kept, only record 1's own text matches.
    const std::optional<RecordMatch> kept = texts.Find("ghbd", true, {0, 0, 0}, Next, "no GHBDTN");
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->Found.Record, 1);
    EXPECT_EQ(kept->Found.Start, 0U);
}

// The kept texts are searched forwards as one joined text: every match, its record, its place and
// whether it wrapped must be those of the search record by record, at the ends of the list, from
// outside it, in either case and for a text that runs from one record into the next.
TEST_F(ShownRecordTextsTest, FindsWhatTheSearchRecordByRecordFinds) {
    // The first, a middle and the last of the 156 records hold matches, so both ends of the list
    // are covered.
    Connection.StoreRecordText(0, "gold at the start");
    Connection.StoreRecordText(77, "Gold and gold");
    Connection.StoreRecordText(155, "the last GOLD");
    ShownRecordTexts texts;
    texts.Update(Connection, nullptr);
    const std::string current = "edited gold";
    // Two characters from the end of record 10 and two from the start of record 11: they meet in
    // the joined text, but no match may run across records.
    const std::string across = texts.Text(10).substr(texts.Text(10).size() - 2) + texts.Text(11).substr(0, 2);
    struct From {
        RecordSpan Span;
        SearchDirection Direction;
    };
    // Records -1 and 200 lie outside the list. The selection 9 to 13 in record 77 fits its stored
    // text but runs past the 11 characters of the edited one that replaces it.
    const std::vector<From> froms = {
        {{0, 0, 0}, Next},       {{0, 0, 4}, Next},     {{77, 0, 4}, Next},     {{77, 9, 13}, Next},
        {{155, 9, 13}, Next},    {{155, 0, 0}, Next},   {{-1, 0, 0}, Next},     {{200, 0, 0}, Next},
        {{77, 9, 13}, Previous}, {{0, 0, 0}, Previous}, {{-1, 0, 0}, Previous},
    };
    // The list holds C strings, so the joined piece is passed as one too.
    for (const std::string needle : {"gold", "GOLD", "edited", "the", "silver", across.c_str(), ""}) {
        for (const bool matchCase : {false, true}) {
            for (const From& from : froms) {
                std::vector<std::string_view> each;
                for (std::size_t record = 0; record < texts.Count(); ++record) {
                    // The edited text stands in for the selected record only; from -1 or 200 no
                    // record is replaced.
                    each.emplace_back(static_cast<int>(record) == from.Span.Record ? std::string_view(current)
                                                                                   : texts.Text(record));
                }
                const std::optional<RecordMatch> expected =
                    FindRecordMatch(each, needle, matchCase, from.Span, from.Direction);
                const std::optional<RecordMatch> found =
                    texts.Find(needle, matchCase, from.Span, from.Direction, current);
                SCOPED_TRACE(testing::Message() << "'" << needle << "' from record " << from.Span.Record
                                                << " at " << from.Span.End << ", case " << matchCase);
                // Both must agree on whether there is a match before either is read; stopping here
                // keeps an empty result from being dereferenced.
                ASSERT_EQ(found.has_value(), expected.has_value());
                if (expected) {
                    EXPECT_EQ(found->Found.Record, expected->Found.Record);
                    EXPECT_EQ(found->Found.Start, expected->Found.Start);
                    EXPECT_EQ(found->Found.End, expected->Found.End);
                    EXPECT_EQ(found->Wrapped, expected->Wrapped);
                }
            }
        }
    }
}

}  // namespace
}  // namespace glyphary
