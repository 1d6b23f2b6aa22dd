// SPDX-License-Identifier: GPL-3.0-or-later
// Program start and end: the application object, the main window and the message loop.
#include "program.h"

#include <array>
#include <memory>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include <QFile>
#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

#include "controls.h"
#include "first_paint.h"
#include "main.h"
#include "prompts.h"
#include "text_crossing.h"

namespace glyphary {

bool InstallDialogTranslation(const QString& folder) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.release());
    return true;
}

namespace {

// What the command line asks for once the window is shown: the one file it names, connected to as
// the dialog's choice would be. Of several, none is taken, since the window holds one file.
void ConnectToArguments(TForm1& form, const QStringList& arguments) {
    if (arguments.size() == 1) {
        form.ConnectToGameFile(arguments.constFirst());
    } else if (arguments.size() > 1) {
        form.Log->AddLine(QStringToCp1251(
            QStringLiteral("Файлов в командной строке: %1. Подключиться можно только к одному; "
                           "выберите его кнопкой «Подключиться к EXE-файлу».")
                .arg(arguments.size())));
    }
}

}  // namespace

QStringList ProgramArguments(int argc, char** argv) {
    QStringList arguments;
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i) {
        arguments.append(QString::fromWCharArray(wide[i]));
    }
    LocalFree(wide);
#else
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        arguments.append(QFile::decodeName(argv[i]));
    }
#endif
    return arguments;
}

int RunProgram(const char* programPath, const ProgramSeams& seams) {
    return RunProgram(programPath, QStringList(), seams);
}

int RunProgram(const char* programPath, const QStringList& arguments, const ProgramSeams& seams) {
    std::string name = programPath != nullptr ? programPath : "glyphary";
    int argc = 1;
    std::array<char*, 2> argv = {name.data(), nullptr};
    try {
        DialogPrompts dialogs;
        Prompts& prompts = seams.Dialogs != nullptr ? *seams.Dialogs : dialogs;
        TApplication application(argc, argv.data(), prompts);
        InstallDialogTranslation(seams.TranslationsFolder.isEmpty()
                                     ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                     : seams.TranslationsFolder);
        // The toolkit splits large gradient fills into segments for its global thread pool, so the
        // first paint of the editors' scroll bars alone started a thread per core, which cost more
        // than the few thousand pixels they fill. Nothing else of ours runs there; one worker paints
        // the same pixels.
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        try {
            if (seams.BeforeWindow) {
                seams.BeforeWindow();
            }
            TForm1 form(prompts);
            form.SpellWithRussianDictionary();
            ReportFirstPaintWhenAsked(form);
            form.show();
            RunHandler([&] { ConnectToArguments(form, arguments); });
            if (seams.WindowShown) {
                seams.WindowShown(form);
            }
            TApplication::exec();
        } catch (...) {
            application.ShowCurrentException();
        }
    } catch (...) {
        // Without an application object there is no error box to show.
    }
    return 0;
}

}  // namespace glyphary
