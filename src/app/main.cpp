#include "ExitSequence.h"
#include "KVMain.h"
#include "LibraryArchiver.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "Splash.h"
#include "StartOptions.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    // Before QApplication: it needs a display, and aborts without one.
    const kvr::StartOptions options = kvr::readStartOptions(argc, argv);
    if (options.action != kvr::StartOptions::Action::Run)
        return kvr::answerStartOptions(options);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Kavrun"));
    QApplication::setApplicationName(QStringLiteral("Kavrun"));

    // Qt's own buttons (はい, いいえ, キャンセル) as on a Japanese Windows.
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);
    // Half-width katakana and kanji need a Japanese font; IPA Gothic is the
    // one the set-up installs, fontconfig's choice otherwise.
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic"), font.family()});
    font.setPointSize(9);
    QApplication::setFont(font);

    kvr::SingleInstance instance(kvr::App_Path_GET());
    if (!instance.acquire())
        return 0;

    kvr::Settings settings;
    kvr::Ini_Table_INIT(settings);
    kvr::Ini_File_READ(settings);

    {
        kvr::Splash splash;
        splash.exec();
    }

    kvr::WidgetPrompter prompter;
    kvr::LibraryArchiver archiver(&prompter);
    kvr::KVMain frame(settings, prompter, archiver);
    prompter.setParentWindow(&frame);
    QObject::connect(&frame.exitSequence(), &kvr::ExitSequence::finished, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    frame.load();
    return QApplication::exec();
}
