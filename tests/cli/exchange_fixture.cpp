// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic executables and the glyphary-cli process for the exchange suites.
#include "exchange_fixture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <thread>

#include <windows.h>
#else
#include <sys/wait.h>
#endif

#include "file_system.h"

namespace glyphary {

namespace {

#ifdef _WIN32
// One argument as the C runtime's command-line parser reads it back: quoted, with the backslashes
// before a quote doubled.
std::wstring QuotedForWindows(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character shows what they mean. Before a quote
        // they are doubled and one more escapes the quote, so a\"b goes out as a\\\"b (1 * 2 + 1 =
        // 3); before another character they go out as counted.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
#else
// Single quotes keep the shell from expanding anything inside them. A quote in the argument closes
// the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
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
#endif

}  // namespace

Bytes RecordBytes(std::size_t row) {
    const std::uint32_t size = BlockTable[row].Size;
    const std::string text = "Ghbdtn, vbh " + std::to_string(row) + "! Rfr ltkf? ";
    // A Size of 100 gives 100 - 1 - 10 = 89 bytes of text and leaves 11 for zeros. The lower bound
    // of 1 matters for a Size of 1, where the subtraction gives 0. Size must not be 0, since the
    // unsigned subtraction would wrap.
    std::size_t length = std::max<std::size_t>(1, size - 1 - size / 10);
    Bytes bytes;
    while (bytes.size() < length) {
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.resize(length);
    // The cut to length can fall right after a space. The space is replaced, not dropped, so the
    // length stays as computed, and one pass is enough because 'x' ends the loop.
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
        // Pads with zeros up to Size, and also cuts a given text that is longer. An empty given
        // text makes a block of zeros only, which is how the tests build an empty record.
        block.resize(BlockTable[row].Size, 0x00);
        blocks.push_back(std::move(block));
    }
    // The filler goes in first and the blocks over it, so a write that strays outside the blocks
    // shows up when a test compares whole images.
    Bytes image(testkit::BlocksEnd(edition) + testkit::TailLength, testkit::Sentinel);
    testkit::PlaceBlocks(image, edition, blocks);
    return image;
}

// The edition must be the one the image was built for, as the block's offset depends on it. The
// image's length is not checked.
Bytes BlockIn(const Bytes& image, GameEdition edition, std::size_t row) {
    const auto start = image.begin() + BlockOffset(row, edition);
    return Bytes(start, start + BlockTable[row].Size);
}

std::string Workspace::PathOf(const std::string& name) const {
    return (Folder.Path() / NativePath(name)).string();
}

std::string Workspace::Write(const std::string& name, const Bytes& bytes) const {
    std::string path = PathOf(name);
    testkit::WriteFile(NativePath(path), bytes);
    return path;
}

std::string Workspace::WriteText(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
}

// Takes a full path, as Write and PathOf return it, not a name within the folder.
Bytes Workspace::Read(const std::string& path) {
    return testkit::ReadFile(NativePath(path));
}

std::string Workspace::ReadText(const std::string& path) {
    const Bytes bytes = Read(path);
    return std::string(bytes.begin(), bytes.end());
}

#ifdef _WIN32
namespace {

// The program as a child process with one pipe for its standard output and error, and one for its
// standard input when `input` is given; its arguments and folder pass as wide characters (UTF-8
// here), so that any path arrives as it is.
Outcome RunCommand(const std::string& folder, const std::vector<std::string>& arguments,
                   const std::string* input) {
    // Status starts at -1, so the early returns below report a run that never gave an exit code.
    Outcome outcome;
    std::wstring command = QuotedForWindows(NativePath(GLYPHARY_CLI_PATH).wstring());
    for (const std::string& argument : arguments) {
        command += L" " + QuotedForWindows(NativePath(argument).wstring());
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    HANDLE inputRead = nullptr;
    HANDLE inputWrite = nullptr;
    if (CreatePipe(&readEnd, &writeEnd, &inherit, 0) == 0) {
        return outcome;
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    if (input != nullptr) {
        if (CreatePipe(&inputRead, &inputWrite, &inherit, 0) == 0) {
            CloseHandle(readEnd);
            CloseHandle(writeEnd);
            return outcome;
        }
        // If the child inherited this end, it would hold its own standard input open and never see
        // it end.
        SetHandleInformation(inputWrite, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input != nullptr ? inputRead : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process{};
    const std::wstring directory = NativePath(folder).wstring();
    // CreateProcessW may change the command line in place, hence the writable buffer. With no
    // application name given, the program is the first quoted word of that line.
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, directory.c_str(), &startup, &process);
    // The parent's copy has to go before the reading starts: while it is open the pipe has a
    // writer, and the read loop would not end after the child exits.
    CloseHandle(writeEnd);
    if (input != nullptr) {
        CloseHandle(inputRead);
    }
    if (started == 0) {
        // Said in the output, so that a test that fails for it says why.
        outcome.Output = "CreateProcessW failed: Windows error " + std::to_string(GetLastError());
        CloseHandle(readEnd);
        if (input != nullptr) {
            CloseHandle(inputWrite);
        }
        return outcome;
    }
    // The input goes in beside the reading of the output, so that neither pipe fills up and waits.
    std::thread feeder;
    if (input != nullptr) {
        feeder = std::thread([input, inputWrite] {
            DWORD written = 0;
            for (std::size_t done = 0; done < input->size(); done += written) {
                const auto chunk = static_cast<DWORD>(std::min<std::size_t>(input->size() - done, 1 << 16));
                // The write fails when the child exits without reading all its input. That only
                // ends the feeding; the child's output and status still decide the outcome.
                if (WriteFile(inputWrite, input->data() + done, chunk, &written, nullptr) == 0) {
                    break;
                }
            }
            // Closing this end is what tells the child that its input is over.
            CloseHandle(inputWrite);
        });
    }
    std::array<char, 4096> buffer{};
    DWORD read = 0;
    while (ReadFile(readEnd, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) != 0 &&
           read > 0) {
        outcome.Output.append(buffer.data(), read);
    }
    if (feeder.joinable()) {
        // The thread uses the caller's input through a pointer, and destroying a joinable thread
        // ends the process, so it is joined before returning.
        feeder.join();
    }
    CloseHandle(readEnd);
    // The end of the output does not mean the process has ended, and the exit code is final only
    // once it has.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (GetExitCodeProcess(process.hProcess, &status) != 0) {
        outcome.Status = static_cast<int>(status);
    } else {
        outcome.Output += "GetExitCodeProcess failed: Windows error " + std::to_string(GetLastError());
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

}  // namespace

Outcome RunCli(const std::string& folder, const std::vector<std::string>& arguments) {
    return RunCommand(folder, arguments, nullptr);
}

Outcome RunCliWithInput(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input) {
    return RunCommand(folder, arguments, &input);
}
#else
namespace {

// `before` is put into the command as raw shell text, so the caller quotes what it holds. A pipe
// binds tighter than &&, so the whole pipeline runs in the folder.
Outcome RunCommand(const std::string& folder, const std::string& before,
                   const std::vector<std::string>& arguments) {
    std::string command = "cd " + Quoted(folder) + " && " + before + Quoted(GLYPHARY_CLI_PATH);
    for (const std::string& argument : arguments) {
        command += " " + Quoted(argument);
    }
    // The redirection belongs to the last command, glyphary-cli, and does not cover a cat placed
    // before it.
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
    // The shell passes on the status of the pipeline's last command, glyphary-cli. If cd fails,
    // the program is skipped and the shell's own failure status comes back.
    outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

}  // namespace

Outcome RunCli(const std::string& folder, const std::vector<std::string>& arguments) {
    return RunCommand(folder, "", arguments);
}

Outcome RunCliWithInput(const std::string& folder, const std::vector<std::string>& arguments,
                        const std::string& input) {
    // The command reads this file after its cd, so `folder` must be an absolute path.
    const std::string file = (std::filesystem::path(folder) / ".standard-input").string();
    testkit::WriteFile(file, Bytes(input.begin(), input.end()));
    return RunCommand(folder, "cat " + Quoted(file) + " | ", arguments);
}
#endif

std::string PoFile(const std::vector<std::string>& entries) {
    std::string text =
        "msgid \"\"\n"
        "msgstr \"\"\n"
        "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    for (const std::string& entry : entries) {
        // The leading newline makes the blank line that separates an entry from the one before it,
        // or from the header.
        text += "\n" + entry + "\n";
    }
    return text;
}

}  // namespace glyphary
