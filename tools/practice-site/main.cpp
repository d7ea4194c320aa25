// Serves the practice site on 127.0.0.1 until killed, after telling on standard output where
// it listens, so a script can point the program at it.

#include "PracticeSite.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

// Every argument is checked before the site is built. Exit code 2 means a bad argument, 1 a port
// that could not be bound.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("QuillmoorPracticeSite"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("A local imitation of the Quillmoor game site for practice and tests."));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port to listen on; 0 takes a free one."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption seedOption(
        QStringLiteral("seed"), QStringLiteral("Seed of the site's choices (default: the clock)."),
        QStringLiteral("N"));
    const QCommandLineOption zonesOption(
        QStringLiteral("zones"), QStringLiteral("Zones file to take the zones from."),
        QStringLiteral("FILE"), QStringLiteral(QUILLMOOR_DATA_DIR "/QuillmoorLogger_Zones.ini"));
    parser.addOptions({portOption, seedOption, zonesOption});
    parser.process(app);

    bool portOk = false;
    // A failed conversion also yields 0, which is a valid port, so only portOk tells "abc" from
    // "0". The range check must come before the quint16 cast below, which would turn 65536 into 0
    // and take a free port.
    const uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }
    // Keeps the low 32 bits of the clock, so runs differ unless a seed is given.
    quint32 seed = quint32(QDateTime::currentMSecsSinceEpoch());
    if (parser.isSet(seedOption)) {
        bool seedOk = false;
        seed = parser.value(seedOption).toUInt(&seedOk);
        if (!seedOk) {
            std::fprintf(stderr, "Invalid seed: %s\n", qPrintable(parser.value(seedOption)));
            return 2;
        }
    }
    const QString zonesFile = parser.value(zonesOption);
    if (!QFileInfo(zonesFile).isFile()) {
        std::fprintf(stderr, "Zones file not found: %s\n", qPrintable(zonesFile));
        return 2;
    }

    // Declared after app, so it is destroyed before it.
    TPracticeSite site(zonesFile, seed);
    if (!site.Listen(quint16(port))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1 port %u\n", port);
        return 1;
    }
    // Printed only after Listen succeeds, because with port 0 the real port is not known earlier.
    std::printf("SiteBaseURL=%s\nForumsBaseURL=%s\n", qPrintable(site.BaseURL()),
                qPrintable(site.ForumsBaseURL()));
    // Output to a pipe is usually buffered, and exec() blocks, so without the flush a waiting
    // script might never see the addresses.
    std::fflush(stdout);
    return app.exec();
}
