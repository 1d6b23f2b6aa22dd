// SPDX-License-Identifier: GPL-3.0-or-later
// Program start and end: the application object, the main window and the message loop.
#include "program.h"

#include <array>
#include <memory>
#include <string>

#include <QLibraryInfo>
#include <QThreadPool>
#include <QTranslator>

#include "controls.h"
#include "first_paint.h"
#include "main.h"
#include "prompts.h"

namespace glyphary {

bool InstallDialogTranslation(const QString& folder) {
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)) {
        return false;
    }
    QCoreApplication::installTranslator(translator.release());
    return true;
}

int RunProgram(const char* programPath, const ProgramSeams& seams) {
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
            ReportFirstPaintWhenAsked(form);
            form.show();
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
