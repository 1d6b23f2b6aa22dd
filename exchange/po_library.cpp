// SPDX-License-Identifier: GPL-3.0-or-later
// gettext's PO library behind two calls: its C callbacks collected into messages, files by scratch name.
#include "po_library.h"

#include <csetjmp>

#include "file_system.h"

namespace glyphary {

namespace {

// The library reports through plain C callbacks without a context pointer, and a fatal error must not
// return to it: the messages go to this collector and a fatal one jumps back out of the library call.
// The library reads and writes a scratch file under another name; its messages name the file as the
// user knows it.
struct Collector {
    std::vector<std::string> Messages;
    std::jmp_buf Fatal{};
    std::string ScratchName;
    std::string ShownName;
};
Collector* ActiveCollector = nullptr;

std::string Located(const char* filename, std::size_t line, const char* text) {
    std::string message;
    if (filename != nullptr) {
        const bool scratch = ActiveCollector != nullptr && ActiveCollector->ScratchName == filename;
        message += scratch ? ActiveCollector->ShownName : filename;
        if (line != static_cast<std::size_t>(-1)) {
            message += ":" + std::to_string(line);
        }
        message += ": ";
    }
    message += "error: ";
    message += text != nullptr ? text : "";
    while (!message.empty() && message.back() == '\n') {
        message.pop_back();
    }
    return message;
}

void OnError(int severity, po_message_t /*message*/, const char* filename, std::size_t line,
             std::size_t /*column*/, int /*multiline*/, const char* text) {
    if (severity == PO_SEVERITY_WARNING) {
        return;
    }
    ActiveCollector->Messages.push_back(Located(filename, line, text));
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(ActiveCollector->Fatal, 1);  // NOLINT(cert-err52-cpp): the library demands it
    }
}

void OnError2(int severity, po_message_t /*message1*/, const char* filename1, std::size_t line1,
              std::size_t /*column1*/, int /*multiline1*/, const char* text1, po_message_t /*message2*/,
              const char* filename2, std::size_t line2, std::size_t /*column2*/, int /*multiline2*/,
              const char* text2) {
    if (severity == PO_SEVERITY_WARNING) {
        return;
    }
    std::string message = Located(filename1, line1, text1);
    if (filename2 != nullptr) {
        message += " (" + Located(filename2, line2, text2) + ")";
    }
    ActiveCollector->Messages.push_back(message);
    if (severity == PO_SEVERITY_FATAL_ERROR) {
        std::longjmp(ActiveCollector->Fatal, 1);  // NOLINT(cert-err52-cpp): the library demands it
    }
}

const po_xerror_handler Handler = {OnError, OnError2};

// The text with every CR LF line end made LF. Windows' C runtime reads the library's files so, and
// the library on Linux would keep each CR in the comments and the references of the line: handed over
// so everywhere, a file with CR LF line ends reads alike on both systems (a CR before a line end is
// never inside a string, which ends on its line).
std::string WithLfLineEnds(const std::string& text) {
    std::string lf;
    lf.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            lf.push_back(text[i]);
        }
    }
    return lf;
}

}  // namespace

LibraryRead ReadWithLibrary(const std::string& text, const std::string& name) {
    LibraryRead result;
    ScratchFile scratch;
    const int handed = scratch.Error() != 0                     ? scratch.Error()
                       : text.find("\r\n") == std::string::npos ? scratch.Put(text)
                                                                : scratch.Put(WithLfLineEnds(text));
    if (handed != 0) {
        result.Errors.push_back(name +
                                ": cannot hand the file to gettext's library: " + SystemReason(handed));
        result.HandOverFailed = true;
        return result;
    }
    Collector collector;
    collector.ScratchName = scratch.Name();
    collector.ShownName = name;
    ActiveCollector = &collector;
    po_file_t raw = nullptr;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        raw = po_file_read(scratch.Name().c_str(), &Handler);
    } else {
        raw = nullptr;  // what the library had read is lost with its call
    }
    ActiveCollector = nullptr;
    LibraryFile file(raw);
    result.Errors = std::move(collector.Messages);
    if (file && result.Errors.empty()) {
        result.File = std::move(file);
    } else if (result.Errors.empty()) {
        result.Errors.push_back(name + ": error: cannot be read as a PO file");
    }
    return result;
}

LibraryWrite WriteWithLibrary(po_file_t file, const std::string& name) {
    LibraryWrite result;
    const ScratchFile scratch;
    if (scratch.Error() != 0) {
        result.Error = name + ": cannot write: " + SystemReason(scratch.Error());
        return result;
    }
    Collector collector;
    collector.ScratchName = scratch.Name();
    collector.ShownName = name;
    ActiveCollector = &collector;
    if (setjmp(collector.Fatal) == 0) {  // NOLINT(cert-err52-cpp): see Collector
        po_file_write(file, scratch.Name().c_str(), &Handler);
    }
    ActiveCollector = nullptr;
    for (const std::string& message : collector.Messages) {
        result.Error += (result.Error.empty() ? "" : "\n") + message;
    }
    if (!result.Error.empty()) {
        return result;
    }
    if (const int failure = scratch.Take(result.Text); failure != 0) {
        result.Error = name + ": cannot write: " + SystemReason(failure);
    }
    return result;
}

}  // namespace glyphary
