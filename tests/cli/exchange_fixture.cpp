// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic executables and the glyphary-cli process for the exchange suites.
#include "exchange_fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#include <sys/wait.h>

namespace glyphary {

namespace {

std::string Quoted(const std::string& argument) {
    std::string out = "'";
    for (const char c : argument) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out.push_back(c);
        }
    }
    return out + "'";
}

}  // namespace

Bytes RecordBytes(std::size_t row) {
    const std::uint32_t size = BlockTable[row].Size;
    const std::string text = "Ghbdtn, vbh " + std::to_string(row) + "! Rfr ltkf? ";
    std::size_t length = std::max<std::size_t>(1, size - 1 - size / 10);
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.resize(length);
    while (!bytes.empty() && bytes.back() == ' ') {  // keep the last byte a letter or digit
        bytes.back() = 'x';
    }
    return bytes;
}

std::string OriginalText(std::size_t row) {
    const Bytes bytes = RecordBytes(row);
    return {bytes.begin(), bytes.end()};
}

Bytes GameImage(GameEdition edition, const std::map<std::size_t, Bytes>& texts) {
    std::vector<Bytes> blocks;
    for (std::size_t row = 0; row < BlockRowCount; ++row) {
        const auto given = texts.find(row);
        Bytes block = given != texts.end() ? given->second : RecordBytes(row);
        block.resize(BlockTable[row].Size, 0x00);
        blocks.push_back(std::move(block));
    }
    Bytes image(testkit::BlocksEnd(edition) + testkit::TailLength, testkit::Sentinel);
    testkit::PlaceBlocks(image, edition, blocks);
    return image;
}

Bytes BlockIn(const Bytes& image, GameEdition edition, std::size_t row) {
    const auto start = image.begin() + BlockOffset(row, edition);
    return Bytes(start, start + BlockTable[row].Size);
}

std::string Workspace::PathOf(const std::string& name) const {
    return (Folder.Path() / name).string();
}

std::string Workspace::Write(const std::string& name, const Bytes& bytes) const {
    std::string path = PathOf(name);
    testkit::WriteFile(path, bytes);
    return path;
}

std::string Workspace::WriteText(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
}

Bytes Workspace::Read(const std::string& path) {
    return testkit::ReadFile(path);
}

std::string Workspace::ReadText(const std::string& path) {
    const Bytes bytes = Read(path);
    return std::string(bytes.begin(), bytes.end());
}

namespace {

Outcome RunCommand(const std::string& folder, const std::string& before,
                   const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quoted(folder) + " && " + before + Quoted(GLYPHARY_CLI_PATH);
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    command += " 2>&1";
    Outcome outcome;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> buffer{};
    std::size_t read = 0;
    while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        outcome.Output.append(buffer.data(), read);
    }
    const int status = ::pclose(pipe);
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace

Outcome RunCli(const std::string& folder, const std::vector<std::string>& arguments) {
    return RunCommand(folder, "", arguments);
}

Outcome RunCliWithInput(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input) {
    const std::string file = (std::filesystem::path(folder) / ".standard-input").string();
    testkit::WriteFile(file, Bytes(input.begin(), input.end()));
    return RunCommand(folder, "cat " + Quoted(file) + " | ", arguments);
}

std::string PoFile(const std::vector<std::string>& entries) {
    std::string text =
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const std::string& entry : entries) {
        text += "\n" + entry + "\n";
    }
    return text;
}

}  // namespace glyphary
