// SPDX-License-Identifier: GPL-3.0-or-later
// merge: a translated executable's records brought into the working PO file, losing nothing it holds.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>
#include <system_error>
#include <vector>

#include "checks.h"
#include "command_steps.h"
#include "file_system.h"
#include "po_merge.h"

namespace glyphary {

namespace {

std::string RecordsNamed(const std::vector<int>& records) {
    return (records.size() == 1 ? "record " : "records ") + RecordRanges(records);
}

// The refusal to write over `path`, or "" when it may be written: it is missing, empty, no regular
// file (a device such as /dev/null), or a PO file without translations. Never over the executable.
std::string OutputRefusal(const MergeOptions& options) {
    const std::filesystem::path output = NativePath(options.Output);
    std::error_code error;
    if (std::filesystem::equivalent(output, NativePath(options.Exe), error)) {
        return "-o " + options.Output + " names the executable itself; nothing written";
    }
    if (options.Force || !std::filesystem::is_regular_file(output, error) ||
        std::filesystem::file_size(output, error) == 0) {
        return {};
    }
    WorkingPoFile existing;
    if (!existing.Read(options.Output).Ok) {
        return options.Output +
               " exists and is not a PO file that can be read; give another -o FILE, or "
               "--force to overwrite it";
    }
    if (const std::size_t translations = existing.Translations(); translations > 0) {
        return options.Output + " holds " + Count(translations, "translation") +
               ", which this merge would write over; give another -o FILE, or --force to overwrite it";
    }
    return {};
}

// Writes all of `text` into `file` and closes it, on disk first when `sync`: 0 or the reason.
int WriteAndClose(std::FILE* file, const std::string& text, bool sync) {
    int error =
        std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0 ? 0 : errno;
    if (error == 0 && sync) {
        error = SyncToDisk(DescriptorOf(file));
    }
    if (std::fclose(file) != 0 && error == 0) {
        error = errno;
    }
    return error;
}

// Writes the merged file beside the working file and only then gives it the working file's name, so
// that a failure on the way leaves the working file as it was. The error, or "".
std::string ReplaceWorkingFile(const std::string& text, const std::string& path) {
    const std::filesystem::path target = NativePath(path);
    const std::string keptAsItWas = "; " + path + " is as it was";
    std::mt19937_64 random{std::random_device{}()};
    std::string temporary;
    std::FILE* file = nullptr;
    for (int attempt = 0; attempt < 100 && file == nullptr; ++attempt) {
        temporary = path + ".merge-" + std::to_string(random() % 1000000000U);
        file = OpenFile(temporary, "wbx");
        if (file == nullptr && errno != EEXIST) {
            break;
        }
    }
    if (file == nullptr) {
        return path + ": cannot write the merge beside it: " + SystemReason(errno) + keptAsItWas;
    }
    std::error_code ignored;
    std::filesystem::permissions(NativePath(temporary),
                                 std::filesystem::status(target, ignored).permissions(), ignored);
    const int written = WriteAndClose(file, text, true);
    std::error_code renamed;
    if (written == 0) {
        std::filesystem::rename(NativePath(temporary), target, renamed);
    }
    if (written != 0 || renamed) {
        std::filesystem::remove(NativePath(temporary), ignored);
        return path + ": cannot " +
               (written != 0 ? "write the merge beside it: " : "replace it with the merge: ") +
               SystemReason(written != 0 ? written : renamed.value()) + keptAsItWas;
    }
    return {};
}

// Writes the merged file to `path`, "-" for `out`. The error, or "".
std::string WriteOutput(const std::string& text, const std::string& path, std::ostream& out) {
    if (path == "-") {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return out.flush() ? "" : "standard output: cannot write";
    }
    std::FILE* file = OpenFile(path, "wb");
    const int error = file == nullptr ? errno : WriteAndClose(file, text, false);
    return error == 0 ? "" : path + ": cannot write: " + SystemReason(error);
}

std::string Summary(const MergeOptions& options, const MergeOutcome& merged) {
    std::string line;
    if (merged.BroughtIn.empty()) {
        line = "no translation brought in from " + options.Exe;
    } else {
        line = Count(merged.BroughtIn.size(), "translation") + " brought in from " + options.Exe + " (" +
               RecordsNamed(merged.BroughtIn) + ")";
    }
    if (const std::size_t differ = merged.Differences.size(); differ > 0) {
        const bool one = differ == 1;
        line += "; " + Count(differ, "record") + (one ? " differs" : " differ") + " between " + options.Exe +
                " and " + options.Work + (one ? " and is" : " and are") + " marked fuzzy with " +
                options.Exe + "'s text beside " + (one ? "it" : "them") + " (" +
                RecordsNamed(merged.Differences) + ")";
    }
    if (options.Update) {
        line += "; " + options.Work + (merged.Changed ? " updated" : " left as it was");
    } else if (options.Output != "-") {
        line += "; written to " + options.Output;
    }
    return line;
}

}  // namespace

int RunMerge(const MergeOptions& options, std::ostream& out, std::ostream& err) {
    Executable exe;
    if (!OpenExecutable(exe, options.Exe, options.Edition, err)) {
        return ExitError;
    }
    FileStatus status;
    if (options.Work == "-" || (StatusOfPath(options.Work, status) == 0 && !status.Regular)) {
        err << "glyphary-cli: " << options.Work
            << ": not a regular file; merge reads the working file by its name\n";
        return ExitError;
    }
    WorkingPoFile work;
    const PoReadResult read = work.Read(options.Work);
    if (!read.Ok) {
        for (const std::string& message : read.Errors) {
            err << (read.Unreadable ? "glyphary-cli: " : "") << message << '\n';
        }
        if (read.Unreadable) {
            return ExitError;
        }
        err << "glyphary-cli: " << options.Work << " does not parse; nothing written\n";
        return ExitChecksFailed;
    }
    // The header's own errors, as import finds them: a plan of the header alone has no other.
    PlanContext context;
    context.Layout = options.Layout;
    context.Edition = exe.Edition();
    context.Executable = exe.Path();
    const ImportPlan header = PlanImport(PoCatalog{read.Catalog.Header, {}}, exe.Blocks(), context);
    if (!header.Findings.empty() && header.Findings.front().Line == 1) {
        PrintFindings(options.Work, exe.Path(), header, false, err);
        err << "glyphary-cli: " << options.Work << " not merged; nothing written\n";
        return ExitChecksFailed;
    }
    if (!options.Update && options.Output != "-") {
        if (const std::string refusal = OutputRefusal(options); !refusal.empty()) {
            err << "glyphary-cli: " << refusal << '\n';
            return ExitError;
        }
    }

    // UTF-8 on every platform, as the file's comments are.
    const std::u8string bareName = NativePath(options.Exe).filename().u8string();
    const std::string exeName(bareName.begin(), bareName.end());
    const MergeOutcome merged = work.Merge(exe.Blocks(), header.Layout, exeName);
    if (merged.Entries == 0) {
        err << "glyphary-cli: " << options.Work
            << " has no entry that names a record (msgctxt \"record 0\" to \"record 155\", or the reference "
               "of an export); nothing written\n";
        return ExitChecksFailed;
    }
    std::string error;
    if (!options.Update || merged.Changed) {
        const PoWriteResult written = work.Text();
        if (!written.Ok) {
            error = written.Error;
        } else if (options.Update) {
            error = ReplaceWorkingFile(written.Text, options.Work);
        } else {
            error = WriteOutput(written.Text, options.Output, out);
        }
    }
    if (!error.empty()) {
        err << "glyphary-cli: " << error << '\n';
        return ExitError;
    }
    err << "glyphary-cli: " << Summary(options, merged) << '\n';
    return ExitOk;
}

}  // namespace glyphary
