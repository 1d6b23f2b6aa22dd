// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows command line split by glyphary-cli's own rules, held against the system's splitter where
// there is one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>  // after windows.h, whose declarations it uses
#endif

#include "command_line.h"

namespace glyphary {
namespace {

struct SplitCase {
    const char* Name;
    std::wstring Line;
    std::vector<std::wstring> Arguments;
};

void PrintTo(const SplitCase& c, std::ostream* out) {
    *out << c.Name;
}

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsAsTheCRuntimeDoes) {
    EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Arguments);
}

#ifdef _WIN32
// The system's own splitter, which glyphary-cli no longer loads, on the same line.
TEST_P(SplitCommandLineTest, SplitsAsCommandLineToArgvWDoes) {
    if (GetParam().Line.empty()) {
        GTEST_SUCCEED() << "CommandLineToArgvW gives the program's path for an empty line";
        return;
    }
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetParam().Line.c_str(), &count);
    ASSERT_NE(wide, nullptr);
    const std::vector<std::wstring> system(wide, wide + count);
    LocalFree(wide);
    EXPECT_EQ(SplitCommandLine(GetParam().Line), system);
}
#endif

std::vector<SplitCase> Cases() {
    return {
        {"Words", LR"(glyphary-cli.exe list A.EXE)", {L"glyphary-cli.exe", L"list", L"A.EXE"}},
        {"RunsOfSpacesAndTabs", L"p  a\t\tb \t ", {L"p", L"a", L"b"}},
        {"ProgramAlone", L"p", {L"p"}},
        {"Empty", L"", {}},
        {"CyrillicPath",
         LR"(p export Игры\A.EXE -o "Игры\перевод.po")",
         {L"p", L"export", LR"(Игры\A.EXE)", L"-o", LR"(Игры\перевод.po)"}},
        // The program's name: up to the next quote, backslashes and all, or up to a blank.
        {"QuotedProgramWithSpaces",
         LR"("C:\Program Files\Glyphary\glyphary-cli.exe" --version)",
         {LR"(C:\Program Files\Glyphary\glyphary-cli.exe)", L"--version"}},
        {"ProgramKeepsABackslashBeforeItsQuote", LR"("C:\Games\" x)", {LR"(C:\Games\)", L"x"}},
        {"ArgumentRightAfterTheProgramsQuote", LR"("p"arg)", {L"p", L"arg"}},
        {"UnquotedProgramKeepsItsQuotes", LR"(a"b c" d)", {LR"(a"b)", L"c d"}},
        // Arguments: quotes group blanks and vanish.
        {"QuotedArgumentWithSpaces", LR"(p "A B.EXE" x)", {L"p", L"A B.EXE", L"x"}},
        {"EmptyQuotedArgument", LR"(p "" b)", {L"p", L"", L"b"}},
        {"QuotesInsideAWord", LR"(p a"b c"d)", {L"p", L"ab cd"}},
        {"UnclosedQuoteRunsToTheEnd", LR"(p "a b)", {L"p", L"a b"}},
        // Backslashes count only before a quote.
        {"BackslashesAlone",
         LR"(p C:\Игры\A.EXE a\\b c\)",
         {L"p", LR"(C:\Игры\A.EXE)", LR"(a\\b)", LR"(c\)"}},
        {"EvenBackslashesBeforeAQuote", LR"(p a\\"b c")", {L"p", LR"(a\b c)"}},
        {"OddBackslashesBeforeAQuote", LR"(p a\"b a\\\"b)", {L"p", LR"(a"b)", LR"(a\"b)"}},
        {"TrailingBackslashOfAQuotedFolder", LR"(p "C:\Games\\" x)", {L"p", LR"(C:\Games\)", L"x"}},
        {"EscapedQuoteThenQuotedPart", LR"(p \""a b")", {L"p", LR"("a b)"}},
        // Runs of quotes: inside a quoted part two are one plain quote and end it, three go on.
        {"TwoQuotesInsideEndThePart", LR"(p "a""b c")", {L"p", LR"(a"b)", L"c"}},
        {"ThreeQuotesInsideGoOn", LR"(p "a"""b c")", {L"p", LR"(a"b c)"}},
        {"ThreeQuotesOutside", LR"(p """a b)", {L"p", LR"("a)", L"b"}},
        {"SixQuotes", LR"(p """""" x)", {L"p", LR"("")", L"x"}},
    };
}

INSTANTIATE_TEST_SUITE_P(Rules, SplitCommandLineTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace glyphary
