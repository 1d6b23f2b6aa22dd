// SPDX-License-Identifier: GPL-3.0-or-later
// The refusal kinds each take the program's word for them, and the rest the system's reason.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "refusal.h"

namespace glyphary {
namespace {

constexpr RefusalWords Words = {"not regular", "locked", "packed", "no memory", "open already"};

struct RefusalCase {
    const char* Name;
    ConnectFailure Failure;
    std::optional<std::string_view> Word;  // nullopt: the system's reason
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.Name << " -> "
         << (c.Word.has_value() ? std::string(*c.Word) : std::string("the system's reason"));
}

class RefusalWordTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalWordTest, TakesTheProgramsWordOrTheSystemsReason) {
    EXPECT_EQ(RefusalWord(GetParam().Failure, Words), GetParam().Word);
}

INSTANTIATE_TEST_SUITE_P(
    EveryFailure, RefusalWordTest,
    ::testing::Values(RefusalCase{"NotRegularFile", ConnectFailure::NotRegularFile, "not regular"},
                      RefusalCase{"Locked", ConnectFailure::Locked, "locked"},
                      RefusalCase{"Compressed", ConnectFailure::Compressed, "packed"},
                      RefusalCase{"OutOfMemory", ConnectFailure::OutOfMemory, "no memory"},
                      RefusalCase{"AlreadyConnected", ConnectFailure::AlreadyConnected, "open already"},
                      RefusalCase{"OpenFailed", ConnectFailure::OpenFailed, std::nullopt},
                      RefusalCase{"None", ConnectFailure::None, std::nullopt}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.Name; });

// A program that has no word of its own for a kind says the system's reason for it.
TEST(RefusalWordsTest, AnEmptyWordGivesTheSystemsReason) {
    EXPECT_EQ(RefusalWord(ConnectFailure::AlreadyConnected, RefusalWords{"a", "b", "c", "d", {}}),
              std::nullopt);
}

}  // namespace
}  // namespace glyphary
