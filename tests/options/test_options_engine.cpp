// The engine of the options: language list, version texts, the version
// service request against a real local HTTP server, the shipped languages.
#include "LocalHttpServer.h"
#include "TestSupport.h"

#include "options/LanguageList.h"
#include "options/VersionCheck.h"
#include "state/AppState.h"
#include "text/LanguageFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace sintaro;
using testsupport::LocalHttpServer;

namespace {

const QString kShipped = QStringLiteral(SINTARO_SOURCE_DIR "/resources/languages");

// Writes a one-line language entry by default, so listing tests get non-empty files; the flag
// picture tests pass "x" because only the file's existence matters to them.
void touch(const QString &path, const QByteArray &content = "STR0000 = x\r\n")
{
    testsupport::writeAll(path, content);
}

// Runs one check against `server` and returns (finished?, newer).
struct Outcome {
    // Set when the finished signal came during the wait or had already been emitted before the
    // wait began; stays false when the wait ran out with no signal.
    bool finished = false;
    // Copied from the signal's first argument; stays false when the check never finished.
    bool newer = false;
    // Copied from the signal's second argument; stays empty when the check never finished.
    QString link;
};

Outcome runCheck(VersionChecker &checker, int waitMs = 15000)
{
    // The spy must exist before start() so that an emission made inside start() itself is recorded
    // too.
    QSignalSpy spy(&checker, &VersionChecker::finished);
    checker.start();
    Outcome out;
    // QSignalSpy::wait only sees a new emission, so a signal already caught during start() makes
    // wait time out with false; the count test still counts it as finished.
    out.finished = spy.wait(waitMs) || spy.count() > 0;
    if (out.finished) {
        // Only the first emission is read: argument 0 is the newer flag, argument 1 the link.
        out.newer = spy.at(0).at(0).toBool();
        out.link = spy.at(0).at(1).toString();
    }
    return out;
}

// Every index that has a built-in English text.
QList<int> builtInIndexes()
{
    // Only indexes with a built-in English text are listed, so the coverage test skips catalogue
    // slots that have no default text.
    QList<int> out;
    for (const BuiltInText &t : builtInTexts())
        out.append(t.index);
    return out;
}

} // namespace

// The slots fall into three groups: the version service (parsing, then real HTTP exchanges against
// a LocalHttpServer), the listing and paging of language files in a temporary folder, and the
// language and flag files shipped in the source tree.
class TestOptionsEngine : public QObject {
    Q_OBJECT
private slots:
    void versionReplies_data();
    void versionReplies();
    // Reuses the reply table so each row also goes through a real server; the "number" column is
    // fetched only by versionReplies.
    void versionRepliesThroughServer_data() { versionReplies_data(); }
    void versionRepliesThroughServer();
    void requestSentToServer();
    void failedRequestsAreNotNewer_data();
    void failedRequestsAreNotNewer();
    void serverThatIsDown();
    void serverThatNeverAnswers();
    void linkAddressesFromServerSetting();

    void languageListCounts_data();
    void languageListCounts();
    void languageListSortsIgnoringCase();
    void languageListTakesOnlyPlainLngFiles();
    void pagesOfLanguages_data();
    void pagesOfLanguages();
    void flagPictureLookup();

    void shippedEnglishIsTheCatalogue();
    void shippedTranslationsCoverEveryText_data();
    void shippedTranslationsCoverEveryText();
    void shippedLanguagesHaveFlags();
};

// One table for both functions: the reply, its version number and whether
// it names a newer version than ours (2.110).
void TestOptionsEngine::versionReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("newer");
    // Each row gives the reply, what Conv_Version makes of it (-1 when it is not a version at all)
    // and whether it beats SW_Version; "VER. 2.111" gives 2111, one above 2110, so it is newer.
    QTest::newRow("one newer") << QByteArray("VER. 2.111") << 2111 << true;
    QTest::newRow("same") << QByteArray("VER. 2.110") << 2110 << false;
    QTest::newRow("older") << QByteArray("VER. 2.109") << 2109 << false;
    QTest::newRow("no version") << QByteArray("VER. 0.000") << 0 << false;
    // Case and the blanks and line end around the text are ignored, and 0.000 gives 0, which is
    // never newer.
    QTest::newRow("no version, lower case, blanks") << QByteArray("  ver. 0.000 \r\n") << 0 << false;
    QTest::newRow("no version, mixed case") << QByteArray("Ver. 0.000") << 0 << false;
    // The "VER. " prefix may be missing: "2.200" still reads as 2200.
    QTest::newRow("without prefix") << QByteArray("2.200") << 2200 << true;
    // A version must have three digits after the point; "2.1" gives -1.
    QTest::newRow("too short") << QByteArray("VER. 2.1") << -1 << false;
    // A comma in place of the point is accepted: "2,120" reads as 2120.
    QTest::newRow("comma skipped") << QByteArray("VER. 2,120") << 2120 << true;
    QTest::newRow("empty") << QByteArray("") << -1 << false;
    // Only one digit before the point is read: "10.00" gives -1, so it is not newer even though 10
    // is above 2.
    QTest::newRow("two-digit major") << QByteArray("VER. 10.00") << -1 << false;
    QTest::newRow("newer, trailing line end") << QByteArray("VER. 2.120\r\n") << 2120 << true;
    QTest::newRow("lower-case prefix newer") << QByteArray("ver. 3.000") << 3000 << true;
    QTest::newRow("letters") << QByteArray("VER. a.bcd") << -1 << false;
    QTest::newRow("html page") << QByteArray("<html><body>Not found</body></html>") << -1 << false;
}

void TestOptionsEngine::versionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, number);
    QFETCH(bool, newer);
    const QString text = QString::fromUtf8(reply);
    // Conv_Version gets the trimmed text, while isNewerVersionReply gets the raw text and must
    // cope with the blanks and line ends of rows such as "newer, trailing line end" itself.
    QCOMPARE(Conv_Version(text.trimmed()), number);
    QCOMPARE(isNewerVersionReply(text, SW_Version), newer);
}

// The same replies, sent by a real HTTP server and judged by the checker.
void TestOptionsEngine::versionRepliesThroughServer()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, newer);
    LocalHttpServer server;
    // The server answers every request with the row's reply as its body.
    server.setTextReply(reply);
    VersionChecker checker;
    checker.setServer(server.baseUrl());
    const Outcome out = runCheck(checker);
    QVERIFY(out.finished);
    QCOMPARE(out.newer, newer);
    // lastReply keeps the body exactly as received, blanks and line ends included, not the trimmed
    // text.
    QCOMPARE(checker.lastReply(), QString::fromUtf8(reply));
    // Exactly one request: none of these bodies makes the checker ask again.
    QCOMPARE(server.requests.size(), 1);
}

void TestOptionsEngine::requestSentToServer()
{
    LocalHttpServer server;
    server.setTextReply("VER. 2.111");
    VersionChecker checker;
    checker.setServer(server.baseUrl());
    const Outcome out = runCheck(checker);
    QVERIFY(out.finished);
    QVERIFY(out.newer);
    // The link is built from the server's base URL and the download page path, written with a
    // capital "Home", unlike the service path below.
    QCOMPARE(out.link, server.baseUrl() + QStringLiteral("/Home/download/download.asp#GW40920"));

    QCOMPARE(server.requests.size(), 1);
    const testsupport::RecordedRequest &r = server.requests.first();
    QCOMPARE(r.method, QByteArray("GET"));
    // The request goes to the version service path with the code CF40920 in the nomesw query item.
    QCOMPARE(r.target, QByteArray("/home/download/GetversionSW.asp?nomesw=CF40920"));
    // The Accept and User-Agent headers must match these exact bytes.
    QCOMPARE(r.headers.value("accept"),
             QByteArray("text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"));
    QCOMPARE(r.headers.value("user-agent"), QByteArray("Mozilla/3.0 (compatible; Indy Library)"));
    // Host carries the loopback address and the port the server listens on.
    QCOMPARE(r.headers.value("host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
    // No cookie or credential of any kind goes out with the request.
    QVERIFY(!r.headers.contains("cookie"));
    QVERIFY(!r.headers.contains("authorization"));
    QVERIFY(!r.headers.contains("proxy-authorization"));
}

// Replies that are not a success: whatever their body says, not newer,
// and a redirection is never followed.
void TestOptionsEngine::failedRequestsAreNotNewer_data()
{
    QTest::addColumn<QByteArray>("raw");
    // The body names 9.999, which would be newer if it were read, so a newer result here would
    // show that a failed reply was trusted.
    const QByteArray body = "VER. 9.999";
    // Builds a complete response with a Content-Length that matches the body and any extra header
    // lines, ending in Connection: close.
    auto reply = [&](const QByteArray &status, const QByteArray &extra) {
        return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + extra +
               "Connection: close\r\n\r\n" + body;
    };
    QTest::newRow("moved permanently") << reply("301 Moved Permanently", "Location: /other\r\n");
    // The redirection target has the service path but nomesw=X, so a followed redirection would
    // show up as a recorded request whose target differs from the one checked below.
    QTest::newRow("found") << reply("302 Found", "Location: /home/download/GetversionSW.asp?nomesw=X\r\n");
    QTest::newRow("temporary redirect") << reply("307 Temporary Redirect", "Location: /again\r\n");
    QTest::newRow("not found") << reply("404 Not Found", "");
    QTest::newRow("server error") << reply("500 Internal Server Error", "");
    QTest::newRow("unauthorized") << reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"x\"\r\n");
    // Not HTTP at all: no status line, only the body text.
    QTest::newRow("garbage instead of HTTP") << QByteArray("VER. 9.999\r\n\r\n");
    // Blanks 1000 bytes past kMaxReplyBytes, so the body is over the bound both when a
    // Content-Length declares it and when the reply is read until the connection closes.
    const QByteArray big(VersionChecker::kMaxReplyBytes + 1000, ' ');
    QTest::newRow("reply larger than the bound")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(big.size() + body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body + big);
    QTest::newRow("oversized without length")
        << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body + big);
}

void TestOptionsEngine::failedRequestsAreNotNewer()
{
    QFETCH(QByteArray, raw);
    LocalHttpServer server;
    server.setRawResponse(raw);
    VersionChecker checker;
    checker.setServer(server.baseUrl());
    const Outcome out = runCheck(checker);
    QVERIFY(out.finished);
    QVERIFY(!out.newer);
    // A failed check keeps no body, not even the part that arrived.
    QCOMPARE(checker.lastReply(), QString());
    // Never a request to a redirection's target. (Qt itself may send the
    // same request again when the answer is not HTTP at all.)
    QVERIFY(!server.requests.isEmpty());
    // Every recorded request, retries included, must target the service address itself.
    for (const testsupport::RecordedRequest &r : server.requests)
        QCOMPARE(r.target, QByteArray("/home/download/GetversionSW.asp?nomesw=CF40920"));
    // Once finished has been emitted, the checker no longer counts as running.
    QVERIFY(!checker.isRunning());
}

void TestOptionsEngine::serverThatIsDown()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port for the probe.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    } // closed again: nobody listens there now
    VersionChecker checker;
    checker.setServer(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const Outcome out = runCheck(checker);
    QVERIFY(out.finished);
    // A refused connection still ends with finished, and the result is not newer.
    QVERIFY(!out.newer);
}

// A server that takes the request and never answers: the time limit ends it.
void TestOptionsEngine::serverThatNeverAnswers()
{
    LocalHttpServer server; // no response prepared: silent
    VersionChecker checker;
    // The default limit is 10000 ms; the 300 ms set next is far below the 10000 ms runCheck waits,
    // so the finish must come from the checker's own limit.
    QCOMPARE(checker.timeoutMs(), 10000);
    checker.setTimeoutMs(300);
    checker.setServer(server.baseUrl());
    const Outcome out = runCheck(checker, 10000);
    QVERIFY(out.finished);
    QVERIFY(!out.newer);
    // The request did reach the server before the limit ended the check.
    QCOMPARE(server.requests.size(), 1);
    QVERIFY(!checker.isRunning());

    // A check can run again afterwards.
    server.setTextReply("VER. 2.111");
    // The same checker is reused, so a check that ended on its time limit must leave it ready to
    // start again.
    checker.setTimeoutMs(VersionChecker::kDefaultTimeoutMs);
    QVERIFY(runCheck(checker).newer);
}

void TestOptionsEngine::linkAddressesFromServerSetting()
{
    QCOMPARE(versionServiceUrl(QStringLiteral("http://example.test/"), QStringLiteral("CF40920")).toString(),
             QStringLiteral("http://example.test/home/download/GetversionSW.asp?nomesw=CF40920"));
    QCOMPARE(downloadPageUrl(QStringLiteral("http://example.test")).toString(),
             QStringLiteral("http://example.test/Home/download/download.asp#GW40920"));
    // Without a server given, the build setting's server.
    const QUrl fromBuild = versionServiceUrl(QString(), QStringLiteral("CF40920"));
    QVERIFY(!fromBuild.host().isEmpty());
    QCOMPARE(fromBuild.path(), QStringLiteral("/home/download/GetversionSW.asp"));
    QCOMPARE(QUrlQuery(fromBuild).queryItemValue(QStringLiteral("nomesw")), QStringLiteral("CF40920"));
    QCOMPARE(downloadPageUrl(QString()).host(), fromBuild.host());
    VersionChecker checker;
    // A checker that was never given a server links to the build setting's download page.
    QCOMPARE(checker.linkUrl(), downloadPageUrl(QString()));
}

void TestOptionsEngine::languageListCounts_data()
{
    QTest::addColumn<int>("files");
    // The counts sit around the six-per-page boundaries that pagesOfLanguages checks.
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("six") << 6;
    QTest::newRow("seven") << 7;
    QTest::newRow("thirteen") << 13;
}

void TestOptionsEngine::languageListCounts()
{
    QFETCH(int, files);
    QTemporaryDir dir;
    QStringList expected;
    for (int i = 0; i < files; ++i) {
        // Two-digit numbers keep the file names in creation order once sorted: "Lang10" comes
        // after "Lang09", where "Lang9" would not.
        const QString name = QStringLiteral("Lang%1.lng").arg(i, 2, 10, QLatin1Char('0'));
        touch(dir.filePath(name));
        expected.append(name);
    }
    // Bare file names come back, sorted, with no folder part.
    QCOMPARE(languageFileNames(dir.path()), expected);
}

void TestOptionsEngine::languageListSortsIgnoringCase()
{
    QTemporaryDir dir;
    for (const char *name : {"italiano.lng", "English.lng", "deutsch.lng", "Zulu.lng", "Español.lng", "ceština.lng",
                             "Bahasa.lng"})
        touch(dir.filePath(QString::fromUtf8(name)));
    // Sorting ignores case: in plain code order "Zulu.lng" would come before every lower-case
    // name, but here it is last, and "English.lng" comes before "Español.lng" because "n" precedes
    // "s".
    QCOMPARE(languageFileNames(dir.path()),
             (QStringList{QStringLiteral("Bahasa.lng"), QString::fromUtf8("ceština.lng"), QStringLiteral("deutsch.lng"),
                          QStringLiteral("English.lng"), QString::fromUtf8("Español.lng"),
                          QStringLiteral("italiano.lng"), QStringLiteral("Zulu.lng")}));
    // The language name is the file name without ".lng".
    QCOMPARE(languageNameOf(QStringLiteral("italiano.lng")), QStringLiteral("italiano"));
}

void TestOptionsEngine::languageListTakesOnlyPlainLngFiles()
{
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("English.lng")));
    touch(dir.filePath(QStringLiteral(".Hidden.lng")));           // hidden files count
    touch(dir.filePath(QStringLiteral("Notes.txt")));
    touch(dir.filePath(QStringLiteral("Other.lng.bak")));
    touch(dir.filePath(QStringLiteral("Upper.LNG")));             // the loader opens "<name>.lng" only
    touch(dir.filePath(QStringLiteral(".lng")));                  // no name at all
    // Names the next start would refuse to load as the remembered language.
    touch(dir.filePath(QStringLiteral("Fr:ench.lng")));
    touch(dir.filePath(QStringLiteral("What?.lng")));
    touch(dir.filePath(QStringLiteral("Tab\t.lng")));
    // A folder named like a language file, a link to a real language file and a dangling link are
    // all left out.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Folder.lng")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("English.lng")), dir.filePath(QStringLiteral("Link.lng"))));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("Dangling.lng"))));
    // Only these two remain; ".Hidden.lng" sorts first because its dot comes before any letter.
    QCOMPARE(languageFileNames(dir.path()),
             (QStringList{QStringLiteral(".Hidden.lng"), QStringLiteral("English.lng")}));
    // A folder that does not exist gives an empty list, not an error.
    QCOMPARE(languageFileNames(dir.filePath(QStringLiteral("nowhere"))), QStringList());
}

void TestOptionsEngine::pagesOfLanguages_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<int>>("onPage"); // pages 1, 2, 3
    // Six languages per page: 13 gives 3 pages of 6, 6 and 1, and none gives 0 pages.
    QTest::newRow("none") << 0 << 0 << QList<int>{0, 0, 0};
    QTest::newRow("one") << 1 << 1 << QList<int>{1, 0, 0};
    QTest::newRow("six") << 6 << 1 << QList<int>{6, 0, 0};
    QTest::newRow("seven") << 7 << 2 << QList<int>{6, 1, 0};
    QTest::newRow("twelve") << 12 << 2 << QList<int>{6, 6, 0};
    QTest::newRow("thirteen") << 13 << 3 << QList<int>{6, 6, 1};
}

void TestOptionsEngine::pagesOfLanguages()
{
    QFETCH(int, count);
    QFETCH(int, pages);
    QFETCH(QList<int>, onPage);
    QCOMPARE(languagePageCount(count), pages);
    for (int page = 1; page <= 3; ++page)
        QCOMPARE(languagesOnPage(count, page), onPage[page - 1]);
}

void TestOptionsEngine::flagPictureLookup()
{
    QTemporaryDir dir;
    const QString own = dir.filePath(QStringLiteral("Italiano.bmp"));
    touch(own, "x");
    // A picture named "<language>.bmp" is taken first.
    QCOMPARE(flagPicturePath(dir.path(), QStringLiteral("Italiano")), own);
    // Without its own picture and without DefaultFlag.bmp there is no path at all.
    QCOMPARE(flagPicturePath(dir.path(), QStringLiteral("Deutsch")), QString());
    const QString fallback = dir.filePath(QStringLiteral("DefaultFlag.bmp"));
    touch(fallback, "x");
    // DefaultFlag.bmp is used when the language has no picture of its own.
    QCOMPARE(flagPicturePath(dir.path(), QStringLiteral("Deutsch")), fallback);
    // A picture written in another letter case is found all the same.
    const QString lower = dir.filePath(QStringLiteral("english.BMP"));
    touch(lower, "x");
    // The returned path keeps the letter case the file has on disk.
    QCOMPARE(flagPicturePath(dir.path(), QStringLiteral("English")), lower);
}

// English.lng is exactly what "sintaro-cli texts" prints.
void TestOptionsEngine::shippedEnglishIsTheCatalogue()
{
    const QByteArray shipped = testsupport::readAll(kShipped + QStringLiteral("/English.lng"));
    TextCatalogue catalogue;
    catalogue.Load_Default_Texts();
    // The shipped file must equal, byte for byte, what writeLanguageFile makes of the built-in
    // texts, so any change to those texts needs English.lng written again.
    QCOMPARE(shipped, writeLanguageFile(catalogue));

    const QString cli = testsupport::binPath(QStringLiteral("sintaro-cli"));
    if (!QFileInfo::exists(cli))
        QSKIP("sintaro-cli is not built in this build folder");
    QProcess process;
    process.start(cli, {QStringLiteral("texts")});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    // The program's standard output must be the same bytes as the shipped file.
    QCOMPARE(process.readAllStandardOutput(), shipped);
}

void TestOptionsEngine::shippedTranslationsCoverEveryText_data()
{
    QTest::addColumn<QString>("file");
    // Only plain files ending in ".lng"; English.lng is the reference and gets no row.
    const QStringList all = QDir(kShipped).entryList({QStringLiteral("*.lng")}, QDir::Files);
    int translations = 0;
    for (const QString &f : all) {
        if (f != QLatin1String("English.lng")) {
            QTest::newRow(qPrintable(f)) << f;
            ++translations;
        }
    }
    // Without this, a folder holding no translation would give no rows and pass unnoticed.
    QVERIFY(translations >= 1);
}

// Every text the windows show has its translation, and the blanks at the
// edges that texts are joined with survive.
void TestOptionsEngine::shippedTranslationsCoverEveryText()
{
    QFETCH(QString, file);
    TextCatalogue english;
    english.Load_Default_Texts();
    TextCatalogue marked;
    marked.Load_Default_Texts();
    // Every slot is preset to a marker that starts with a control character, so a text the file
    // does not set is still the marker after reading.
    const QString unset = QStringLiteral("\x01unset");
    // Text_Count covers all slots, not only those with a built-in text.
    for (int i = 0; i < marked.Text_Count; ++i)
        marked.setText(i, unset);
    QVERIFY(Read_Language_File(marked, kShipped + QLatin1Char('/') + file));
    int differing = 0;
    for (int index : builtInIndexes()) {
        const QString t = marked.text(index);
        const QString e = english.text(index);
        QVERIFY2(t != unset, qPrintable(QStringLiteral("%1 leaves text %2 untranslated").arg(file).arg(index)));
        QVERIFY2(!t.isEmpty(), qPrintable(QStringLiteral("text %1 is empty").arg(index)));
        if (e.endsWith(QLatin1Char(' ')))
            QVERIFY2(t.endsWith(QLatin1Char(' ')), qPrintable(QStringLiteral("text %1 lost its final blank").arg(index)));
        if (e.startsWith(QLatin1Char(' ')))
            QVERIFY2(t.startsWith(QLatin1Char(' ')), qPrintable(QStringLiteral("text %1 lost its first blank").arg(index)));
        // Counts the texts that differ from English, to tell a translation from a copy.
        differing += t != e;
    }
    QVERIFY(differing > 250); // really a translation
    // Read through the loader as the configurator does.
    TextCatalogue loaded;
    const QString name = languageNameOf(file);
    // Load_Language returns the name of the language it loaded, which must be the one asked for.
    QCOMPARE(Load_Language(loaded, kShipped, name), name);
    // Text 300 is one sample that must read the same through the loader as through
    // Read_Language_File.
    QCOMPARE(loaded.text(300), marked.text(300));
}

void TestOptionsEngine::shippedLanguagesHaveFlags()
{
    // The same listing the options use, so the check covers exactly the languages that are
    // offered.
    const QStringList languages = languageFileNames(kShipped);
    QVERIFY(languages.contains(QStringLiteral("English.lng")));
    QVERIFY(languages.size() >= 2);
    for (const QString &file : languages) {
        const QString name = languageNameOf(file);
        // Each language must have its own picture with exactly its name; DefaultFlag.bmp alone
        // would fail this comparison.
        QCOMPARE(flagPicturePath(kShipped, name), kShipped + QLatin1Char('/') + name + QStringLiteral(".bmp"));
    }
    QVERIFY(QFileInfo::exists(kShipped + QStringLiteral("/DefaultFlag.bmp")));
    // Copied into the portable installation by the build.
    for (const QString &file : languages + QStringList{QStringLiteral("DefaultFlag.bmp")}) {
        const QString installed = QStringLiteral(SINTARO_BIN_DIR "/LANGUAGE/") + file;
        QVERIFY2(QFileInfo::exists(installed), qPrintable(installed));
        QCOMPARE(testsupport::readAll(installed), testsupport::readAll(kShipped + QLatin1Char('/') + file));
    }
}

SINTARO_TEST_GUILESS_MAIN(TestOptionsEngine)
#include "test_options_engine.moc"
