// SPDX-License-Identifier: GPL-3.0-or-later
// merge: a translated executable's records brought into the working PO file, losing nothing it holds.
#include "commands.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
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

// A new file beside `path`, named after it, made for this run alone; "" with errno set when none
// could be made.
std::string NewFileBeside(const std::filesystem::path& path) {
    std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = path;
        candidate += ".merge-" + std::to_string(random() % 1000000000U);
        const std::string name = candidate.string();
        if (std::FILE* file = OpenFile(name, "wbx"); file != nullptr) {
            if (std::fclose(file) != 0) {
                const int error = errno;
                std::filesystem::remove(candidate);
                errno = error;
                return {};
            }
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// Has the system put the written file on disk: 0 or the reason.
int Synced(const std::string& path) {
    std::FILE* file = OpenFile(path, "r+b");
    if (file == nullptr) {
        return errno;
    }
    const int error = SyncToDisk(DescriptorOf(file));
    if (std::fclose(file) != 0 && error == 0) {
        return errno;
    }
    return error;
}

// Writes the merged file beside the working file and only then gives it the working file's name, so
// that a failure on the way leaves the working file as it was. The error, or "".
std::string ReplaceWorkingFile(const WorkingPoFile& work, const std::string& path) {
    const std::filesystem::path target = NativePath(path);
    const std::string keptAsItWas = "; " + path + " is as it was";
    const std::string temporary = NewFileBeside(target);
    if (temporary.empty()) {
        return path + ": cannot write the merge beside it: " + SystemReason(errno) + keptAsItWas;
    }
    std::error_code ignored;
    const auto fail = [&](const std::string& error) {
        std::filesystem::remove(NativePath(temporary), ignored);
        return error + keptAsItWas;
    };
    if (const std::string error = work.Write(temporary); !error.empty()) {
        return fail(error);
    }
    std::filesystem::permissions(NativePath(temporary),
                                 std::filesystem::status(target, ignored).permissions(), ignored);
    if (const int error = Synced(temporary); error != 0) {
        return fail(temporary + ": " + SystemReason(error));
    }
    std::error_code renamed;
    std::filesystem::rename(NativePath(temporary), target, renamed);
    if (renamed) {
        return fail(path + ": cannot replace it with the merge: " + SystemReason(renamed.value()));
    }
    return {};
}

// Writes the merged file into `out` by way of a temporary file, the only way the library writes. The
// error, or "".
std::string WriteToStream(const WorkingPoFile& work, std::ostream& out) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    const std::string temporary = error ? "" : NewFileBeside(folder / "glyphary");
    if (temporary.empty()) {
        return "cannot make a temporary file for standard output: " +
               (error ? error.message() : SystemReason(errno));
    }
    std::string failure = work.Write(temporary);
    if (std::FILE* file = failure.empty() ? OpenFile(temporary, "rb") : nullptr; file != nullptr) {
        std::array<char, 1 << 16> buffer{};
        for (std::size_t count = 0; (count = std::fread(buffer.data(), 1, buffer.size(), file)) > 0;) {
            out.write(buffer.data(), static_cast<std::streamsize>(count));
        }
        if (std::ferror(file) != 0) {
            failure = temporary + ": " + SystemReason(errno);
        }
        std::fclose(file);
    } else if (failure.empty()) {
        failure = temporary + ": " + SystemReason(errno);
    }
    std::filesystem::remove(NativePath(temporary), error);
    if (failure.empty() && !out.flush()) {
        failure = "standard output: cannot write";
    }
    return failure;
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

    const std::string exeName = NativePath(options.Exe).filename().string();
    const MergeOutcome merged = work.Merge(exe.Blocks(), header.Layout, exeName);
    if (merged.Entries == 0) {
        err << "glyphary-cli: " << options.Work
            << " has no entry that names a record (msgctxt \"record 0\" to \"record 155\", or the reference "
               "of an export); nothing written\n";
        return ExitChecksFailed;
    }
    std::string error;
    if (options.Update) {
        error = merged.Changed ? ReplaceWorkingFile(work, options.Work) : "";
    } else if (options.Output == "-") {
        error = WriteToStream(work, out);
    } else {
        error = work.Write(options.Output);
    }
    if (!error.empty()) {
        err << "glyphary-cli: " << error << '\n';
        return ExitError;
    }
    err << "glyphary-cli: " << Summary(options, merged) << '\n';
    return ExitOk;
}

}  // namespace glyphary
