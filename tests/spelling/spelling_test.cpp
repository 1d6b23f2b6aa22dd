// SPDX-License-Identifier: GPL-3.0-or-later
// The words a text is checked by, and Hunspell over a tiny dictionary and over the Russian one.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <set>

#include "cp1251.h"
#include "scoped_variable.h"
#include "spelling.h"
#include "synthetic_exe.h"

namespace glyphary {
namespace {

using testkit::ScopedVariable;

// Texts are written as UTF-16 literals and turned into code page 1251, one byte a letter, before
// they reach the code under test, so expected offsets and lengths count bytes. The word finder is
// checked first by a table of texts, then together with a fixed-list speller, which needs no
// dictionary files. The fixture then writes a five-word dictionary into a temporary folder, and
// its tests open spellers over it with a personal word list in that same folder. The last tests
// point the environment at a temporary folder to see where the personal list goes, and open the
// installed Russian dictionary.
std::string Cp(std::u16string_view text) {
    return Utf16ToCp1251(text);
}

// Copies each span out of the text it was computed from, so the result can be compared as plain
// strings. A span that starts past the end makes substr throw, which fails the test instead of
// reading beyond the text.
std::vector<std::string> Words(std::string_view text, const std::vector<WordSpan>& spans) {
    std::vector<std::string> words;
    words.reserve(spans.size());
    for (const WordSpan& span : spans) {
        words.emplace_back(text.substr(span.Offset, span.Length));
    }
    return words;
}

std::vector<std::string> Cps(std::initializer_list<std::u16string_view> words) {
    std::vector<std::string> out;
    for (const std::u16string_view word : words) {
        out.push_back(Cp(word));
    }
    return out;
}

// Text is still UTF-16 and is encoded in the test body, while Expected already holds code page
// 1251 bytes, made by Cps.
struct WordsCase {
    const char* Name;
    std::u16string Text;
    std::vector<std::string> Expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// WordsCase; without it a failure would show the struct as raw bytes.
void PrintTo(const WordsCase& c, std::ostream* out) {
    *out << c.Name;
}

class WordsToCheckTest : public testing::TestWithParam<WordsCase> {};

TEST_P(WordsToCheckTest, FindsTheRussianWordsOnly) {
    const std::string text = Cp(GetParam().Text);
    EXPECT_EQ(Words(text, WordsToCheck(text)), GetParam().Expected);
}

// Each case fixes one rule of splitting. A marker such as <0x0D> separates words, and its own
// characters never become one. A format directive ends before the letters glued to it, so
// "%sзолота" gives "золота". Letters joined to a number, as in "5й" or "3-й", are dropped, and so
// is a whole word with any Latin letter in it, hyphenated ones like "MP-шник" included. A hyphen
// counts only between letters: "кто-то" stays one word, "-вот" gives "вот".
INSTANTIATE_TEST_SUITE_P(
    Texts, WordsToCheckTest,
    testing::Values(
        WordsCase{"Empty", u"", {}}, WordsCase{"WordsAtBothEdges", u"Привет, мир", Cps({u"Привет", u"мир"})},
        WordsCase{"OneLetter", u"я", Cps({u"я"})},
        WordsCase{"LineMarkers", u"строка<0x0D>вторая<0x0A>", Cps({u"строка", u"вторая"})},
        WordsCase{"ParameterMarker", u"<0xFA=12>меч<0xFB=3>", Cps({u"меч"})},
        WordsCase{"Star", u"один*два", Cps({u"один", u"два"})},
        WordsCase{"NotAMarker", u"<0xZZ>щит", Cps({u"щит"})},
        WordsCase{"Directives", u"%sзолота и %-5dшт, 100%%", Cps({u"золота", u"и", u"шт"})},
        WordsCase{"Numbers", u"100 монет, 5й уровень, 3-й раз, 2.5", Cps({u"монет", u"уровень", u"раз"})},
        WordsCase{"LatinAndMixed", u"HP и abcд, MP-шник, мечX", Cps({u"и"})},
        WordsCase{"Hyphens", u"кто-то - где-нибудь- -вот", Cps({u"кто-то", u"где-нибудь", u"вот"})},
        WordsCase{"Yo", u"Ёлка, ещё ЁЖ", Cps({u"Ёлка", u"ещё", u"ЁЖ"})},
        WordsCase{"OtherCyrillic", u"Її", Cps({u"Її"})}),
    [](const testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.Name); });

// A fixed list, as the window's tests use it.
class ListSpeller final : public Speller {
public:
    explicit ListSpeller(std::set<std::string, std::less<>> known) : Known(std::move(known)) {}
    // The match is exact, so case matters here, unlike with Hunspell. The transparent std::less<>
    // lets find take the string_view without building a string.
    bool Knows(std::string_view word) const override { return Known.find(word) != Known.end(); }
    std::vector<std::string> Suggestions(std::string_view /*word*/, std::size_t /*most*/) const override {
        return {};
    }

private:
    std::set<std::string, std::less<>> Known;
};

TEST(UnknownWordsTest, GivesTheSpansOfTheWordsTheSpellerDoesNotKnow) {
    const ListSpeller speller({Cp(u"привет"), Cp(u"мир")});
    const std::string text = Cp(u"привет, превет<0x0D>мир сдесь");
    const std::vector<WordSpan> unknown = UnknownWords(speller, text);
    ASSERT_EQ(unknown.size(), 2U);
    // "привет" takes 6 bytes, the comma and the space 2 more, so "превет" starts at 8.
    EXPECT_EQ(unknown[0].Offset, 8U);
    EXPECT_EQ(unknown[0].Length, 6U);
    EXPECT_EQ(Words(text, unknown), Cps({u"превет", u"сдесь"}));
}

// A dictionary of a few words, in UTF-8 as the Russian one is, or in code page 1251.
std::filesystem::path WriteDictionary(const std::filesystem::path& folder, bool utf8 = true) {
    // TRY and the tests below lean on these words: "превет" and "сдесь" are each one letter away
    // from an entry, and "кто-то" and "ёлка" cover the hyphen and ё.
    const std::array<std::u16string_view, 5> words = {u"привет", u"здесь", u"кто-то", u"ёлка", u"слово"};
    std::string aff = utf8 ? "SET UTF-8\n" : "SET microsoft-cp1251\n";
    // A .dic file opens with its number of entries, so the count is taken from the array.
    std::string dic = std::to_string(words.size()) + "\n";
    const auto encode = [utf8](std::u16string_view text) {
        std::string cp = Cp(text);
        if (!utf8) {
            return cp;
        }
        std::string out;
        for (const char c : cp) {
            // The cast comes first because char may be signed, and Cyrillic letters lie above 0x7F
            // in code page 1251.
            const char16_t ch = Cp1251ToUnicode(static_cast<std::uint8_t>(c));
            if (ch < 0x80) {
                out += static_cast<char>(ch);
            } else {
                // Two bytes reach up to U+07FF, enough for the Cyrillic letters used here. For
                // "п", U+043F, the lead byte is 0xC0 | 0x10 = 0xD0 and the next 0x80 | 0x3F =
                // 0xBF.
                out += static_cast<char>(0xC0 | (ch >> 6));
                out += static_cast<char>(0x80 | (ch & 0x3F));
            }
        }
        return out;
    };
    // Hunspell tries these letters when it looks for replacements, so the ones the tests need,
    // such as "и" for "превет" and "з" for "сдесь", must be among them.
    aff += "TRY " + encode(u"оеаинтсрвлкмдпуяызьбгчйхжшюцщэфъё") + "\n";
    for (const std::u16string_view word : words) {
        dic += encode(word) + "\n";
    }
    std::filesystem::path stem = folder / "tiny";
    // concat changes the path it is called on, hence the copy of stem. The stream is a temporary,
    // closed at the end of the statement, so the file is complete before a speller reads it.
    std::ofstream(std::filesystem::path(stem).concat(".aff"), std::ios::binary) << aff;
    std::ofstream(std::filesystem::path(stem).concat(".dic"), std::ios::binary) << dic;
    return stem;
}

std::string ReadText(const std::filesystem::path& path) {
    const testkit::Bytes bytes = testkit::ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Members are initialised in the order declared: Folder must come first, since the other two are
// built from its path. The folders above words.txt are not created here, which leaves that to the
// speller.
class DictionarySpellerTest : public testing::Test {
protected:
    testkit::TempFolder Folder;
    std::filesystem::path Stem = WriteDictionary(Folder.Path());
    std::filesystem::path PersonalList = Folder.Path() / "data" / "glyphary" / "words.txt";
};

TEST_F(DictionarySpellerTest, OpensThePairByEitherFileOrItsStem) {
    for (const char* extension : {"", ".aff", ".dic"}) {
        std::string problem;
        const auto speller =
            DictionarySpeller::Open(problem, std::filesystem::path(Stem).concat(extension), PersonalList);
        ASSERT_NE(speller, nullptr) << extension << ": " << problem;
        EXPECT_EQ(speller->DictionaryPath(), std::filesystem::path(Stem).concat(".dic"));
        EXPECT_TRUE(speller->Knows(Cp(u"привет")));
        // The dictionary holds only the lower-case form; a capital first letter is accepted all
        // the same.
        EXPECT_TRUE(speller->Knows(Cp(u"Привет")));
        EXPECT_TRUE(speller->Knows(Cp(u"кто-то")));
        EXPECT_TRUE(speller->Knows(Cp(u"ёлка")));
        EXPECT_FALSE(speller->Knows(Cp(u"превет")));
    }
}

TEST_F(DictionarySpellerTest, SaysWhichFilesAreMissing) {
    // Only one file of the pair goes, yet the message is expected to name both.
    std::filesystem::remove(std::filesystem::path(Stem).concat(".aff"));
    std::string problem;
    EXPECT_EQ(DictionarySpeller::Open(problem, std::filesystem::path(Stem).concat(".dic"), PersonalList),
              nullptr);
    EXPECT_NE(problem.find("tiny.aff"), std::string::npos) << problem;
    EXPECT_NE(problem.find("tiny.dic"), std::string::npos) << problem;
}

TEST_F(DictionarySpellerTest, SuggestsInCodePage1251UpToTheNumberAsked) {
    std::string problem;
    const auto speller = DictionarySpeller::Open(problem, Stem, PersonalList);
    ASSERT_NE(speller, nullptr) << problem;
    const std::vector<std::string> suggestions = speller->Suggestions(Cp(u"превет"), 3);
    ASSERT_FALSE(suggestions.empty());
    EXPECT_LE(suggestions.size(), 3U);
    EXPECT_EQ(suggestions[0], Cp(u"привет"));
    // "сдесь" does have a suggestion, so an empty answer can only come from the limit of zero.
    EXPECT_TRUE(speller->Suggestions(Cp(u"сдесь"), 0).empty());
}

TEST_F(DictionarySpellerTest, SuggestsForManyWordsAtOnceAsForEachAlone) {
    std::string problem;
    const auto speller = DictionarySpeller::Open(problem, Stem, PersonalList);
    ASSERT_NE(speller, nullptr) << problem;
    // The tiny dictionary lacks this word, so a suggestion of it for "гильдея" has to come from
    // the personal words.
    ASSERT_TRUE(speller->AddToPersonal(Cp(u"гильдия"), problem)) << problem;
    // "превет" stands here twice on purpose: results go by position, and a repeated word gets its
    // own entry.
    const std::vector<std::string> words =
        Cps({u"превет", u"сдесь", u"слоо", u"гильдея", u"ёлкка", u"превет", u"кто-та", u"прывет", u"злесь"});
    const std::vector<std::vector<std::string>> each = speller->SuggestionsOfEach(words, 2);
    ASSERT_EQ(each.size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_EQ(each[i], speller->Suggestions(words[i], 2)) << i;
        // Without this, two equally empty answers would pass the comparison above.
        EXPECT_FALSE(each[i].empty()) << i;
    }
    EXPECT_EQ(each[3][0], Cp(u"гильдия")) << "the copies know the personal words too";
    EXPECT_TRUE(speller->SuggestionsOfEach({}, 3).empty());
}

TEST_F(DictionarySpellerTest, ReadsACodePage1251Dictionary) {
    // This overwrites the UTF-8 pair the fixture wrote under the same stem, so the speller has to
    // follow the SET line of the new one.
    const std::filesystem::path stem = WriteDictionary(Folder.Path(), false);
    std::string problem;
    const auto speller = DictionarySpeller::Open(problem, stem, PersonalList);
    ASSERT_NE(speller, nullptr) << problem;
    EXPECT_TRUE(speller->Knows(Cp(u"здесь")));
    EXPECT_FALSE(speller->Knows(Cp(u"сдесь")));
    const std::vector<std::string> suggestions = speller->Suggestions(Cp(u"сдесь"), 3);
    ASSERT_FALSE(suggestions.empty());
    EXPECT_EQ(suggestions[0], Cp(u"здесь"));
}

TEST_F(DictionarySpellerTest, SkippedWordsAreKnownUntilForgotten) {
    std::string problem;
    const auto speller = DictionarySpeller::Open(problem, Stem, PersonalList);
    ASSERT_NE(speller, nullptr) << problem;
    speller->Skip(Cp(u"превет"));
    EXPECT_TRUE(speller->Knows(Cp(u"превет")));
    EXPECT_FALSE(speller->Knows(Cp(u"сдесь")));
    speller->ForgetSkipped();
    EXPECT_FALSE(speller->Knows(Cp(u"превет")));
}

TEST_F(DictionarySpellerTest, PersonalWordsAreAppendedAndReadAtTheNextOpening) {
    std::string problem;
    {
        const auto speller = DictionarySpeller::Open(problem, Stem, PersonalList);
        ASSERT_NE(speller, nullptr) << problem;
        ASSERT_TRUE(speller->AddToPersonal(Cp(u"Гильдия"), problem)) << problem;
        ASSERT_TRUE(speller->AddToPersonal(Cp(u"ёжик"), problem)) << problem;
        EXPECT_TRUE(speller->Knows(Cp(u"Гильдия")));
        // Forgetting skipped words must leave the personal ones known.
        speller->ForgetSkipped();
        EXPECT_TRUE(speller->Knows(Cp(u"ёжик")));
    }
    // The literal does not go through Cp: the list is not kept in code page 1251, though words are
    // handed over in it. Order of adding and capitals are preserved, one word a line.
    EXPECT_EQ(ReadText(PersonalList), "Гильдия\nёжик\n");
    const auto again = DictionarySpeller::Open(problem, Stem, PersonalList);
    ASSERT_NE(again, nullptr) << problem;
    EXPECT_TRUE(again->Knows(Cp(u"Гильдия")));
    EXPECT_TRUE(again->Knows(Cp(u"ёжик")));
    EXPECT_FALSE(again->Knows(Cp(u"превет")));
}

TEST_F(DictionarySpellerTest, SaysWhenThePersonalListCannotBeWritten) {
    // A plain file stands where the list's folder would have to be, so the list cannot be created
    // under it.
    testkit::WriteFile(Folder.Path() / "file", {});
    std::string problem;
    const auto speller = DictionarySpeller::Open(problem, Stem, Folder.Path() / "file" / "words.txt");
    ASSERT_NE(speller, nullptr) << problem;
    EXPECT_FALSE(speller->AddToPersonal(Cp(u"превет"), problem));
    EXPECT_NE(problem.find("file"), std::string::npos) << problem;
    // A word that could not be saved is not taken as known for the session either.
    EXPECT_FALSE(speller->Knows(Cp(u"превет")));
}

TEST(PersonalWordListPathTest, FollowsTheUsersDataFolder) {
    testkit::TempFolder folder;
    const std::string root = folder.Path().string();
#ifdef _WIN32
    const ScopedVariable appData("APPDATA", root.c_str());
    EXPECT_EQ(PersonalWordListPath(), folder.Path() / "Glyphary" / "words.txt");
#else
    const ScopedVariable home("HOME", root.c_str());
    {
        // Unset only within this block, to reach the fallback under HOME; the guard restores the
        // variable before the next one sets it.
        const ScopedVariable data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(PersonalWordListPath(), folder.Path() / ".local" / "share" / "glyphary" / "words.txt");
    }
    const std::string data = root + "/data";
    const ScopedVariable dataHome("XDG_DATA_HOME", data.c_str());
    EXPECT_EQ(PersonalWordListPath(), folder.Path() / "data" / "glyphary" / "words.txt");

    // Open's default list is the one there, folders made on the first word.
    std::string problem;
    // With no list given, Open uses the path from the environment, so the variables must be set
    // before this call, or the word would land in the user's real list.
    const auto speller = DictionarySpeller::Open(problem, WriteDictionary(folder.Path()));
    ASSERT_NE(speller, nullptr) << problem;
    ASSERT_TRUE(speller->AddToPersonal(Cp(u"Даггерфолл"), problem)) << problem;
    EXPECT_EQ(ReadText(folder.Path() / "data" / "glyphary" / "words.txt"), "Даггерфолл\n");
#endif
}

// The Russian dictionary where the program finds it: where the system keeps it (Debian's
// hunspell-ru, from deps.sh), or on Windows in dictionaries/ beside the program, as the package and
// the build carry it.
TEST(RussianDictionaryTest, KnowsRussianAndSuggestsTheWordMeant) {
    testkit::TempFolder folder;
    std::string problem;
    // The nullopt makes Open look for a dictionary itself; the personal list is still in the
    // temporary folder, so the user's own words cannot affect the result.
    const auto speller = DictionarySpeller::Open(problem, std::nullopt, folder.Path() / "words.txt");
    ASSERT_NE(speller, nullptr) << problem;
#ifdef _WIN32
    EXPECT_EQ(speller->DictionaryPath(), DictionaryPlaces().front() / "ru_RU.dic");
#else
    EXPECT_EQ(speller->DictionaryPath(), "/usr/share/hunspell/ru_RU.dic");
#endif
    const std::string text = Cp(u"Превет, странник! Ты сдесь впервые? Кто-то ждёт тебя у ворот.");
    // The other words, inflected forms and "Кто-то" among them, must all be known, so this also
    // checks the dictionary's affix rules.
    EXPECT_EQ(Words(text, UnknownWords(*speller, text)), Cps({u"Превет", u"сдесь"}));
    EXPECT_EQ(speller->Suggestions(Cp(u"превет"), 3).size(), 3U);
    const std::vector<std::string> suggestions = speller->Suggestions(Cp(u"превет"), 10);
    // Only presence is checked, not rank, as the order depends on the installed dictionary.
    EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), Cp(u"привет")), suggestions.end());
}

}  // namespace
}  // namespace glyphary
