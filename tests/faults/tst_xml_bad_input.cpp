// Hostile XML against the one reader every project and settings file goes
// through, and texts the XML writer cannot carry. Each hostile file is read
// in a forked child with a deadline, its peak memory measured; then the same
// files go through the readers the dialogs, the compiler and start-up use.
#include "FaultSupport.h"
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "common/Xml.h"
#include "diagnosis/DiagnosisList.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"
#include "state/AppState.h"
#include "state/Projects.h"
#include "state/Settings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace sintaro;

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer, detected through GCC's __SANITIZE_ADDRESS__ or clang's __has_feature, a
// child's peak memory growth may reach 1 GiB, because the sanitizer holds freed memory longer.
constexpr qint64 kMemoryLimitKiB = 1024 * 1024;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr qint64 kMemoryLimitKiB = 1024 * 1024;
#else
// Without a sanitizer, the child's peak memory growth must stay under 256 MiB.
constexpr qint64 kMemoryLimitKiB = 256 * 1024;
#endif
#else
constexpr qint64 kMemoryLimitKiB = 256 * 1024;
#endif

// Written where an outside entity points: it must never show up anywhere.
const QByteArray kSecret = "SECRET-CANARY-7f3a91";

// Builds ten nested entities: l0 is "lol" and each l1…l9 is ten references to the one before it.
// Expanding &l9; would give 10^9 copies of "lol", about 3 GB, from a file of well under a
// kilobyte.
QByteArray billionLaughs()
{
    QByteArray d = "<!DOCTYPE Par_Gen [<!ENTITY l0 \"lol\">";
    for (int i = 1; i < 10; ++i) {
        d += "<!ENTITY l" + QByteArray::number(i) + " \""
             + QByteArray("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    }
    // The reference sits inside Hardware_Type under a Par_Gen root, so a reader that expanded
    // entities would hand the whole expansion to the parameter reader.
    return d + "]><Par_Gen><Hardware_Type>&l9;</Hardware_Type></Par_Gen>";
}

// A single 100000-byte entity referenced 5000 times: a file of about 115 KB that would expand to
// 500 MB of text, with no nesting for a depth check to catch.
QByteArray quadraticBlowup()
{
    return "<!DOCTYPE r [<!ENTITY a \"" + QByteArray(100000, 'x') + "\">]><r><Hardware_Type>"
           + QByteArray("&a;").repeated(5000) + "</Hardware_Type></r>";
}

QByteArray externalEntity(const QString &target)
{
    // The outside entity is referenced twice, in element text and in the text of an element that
    // has an attribute. If the target's content were read in, it could surface in either place.
    return "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + QFile::encodeName(target)
           + "\">]><r><Hardware_Type>&x;</Hardware_Type><Mnemonic a=\"1\">&x;</Mnemonic></r>";
}

QByteArray externalParameterEntity(const QString &target)
{
    // A parameter entity is expanded while the internal subset itself is processed, before any
    // element is read, so this file has only an empty root.
    return "<!DOCTYPE r [<!ENTITY % p SYSTEM \"file://" + QFile::encodeName(target) + "\"> %p;]><r/>";
}

QByteArray externalDtd(const QString &target)
{
    // &x; is declared nowhere in the file, so a reader could only resolve it by loading the
    // external DTD.
    return "<!DOCTYPE r SYSTEM \"file://" + QFile::encodeName(target) + "\"><r><a>&x;</a></r>";
}

QByteArray deepNesting(int levels)
{
    // Opens `levels` elements and then closes them all. For a million levels that is 7 MB of
    // well-formed markup.
    return QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels);
}

QByteArray manyAttributes(int count)
{
    // One row element whose attributes a0, a1, … all have empty values, so the file's size grows
    // only with the number of attributes.
    QByteArray d = "<r><row";
    for (int i = 0; i < count; ++i)
        d += " a" + QByteArray::number(i) + "=\"\"";
    return d + "/></r>";
}

QByteArray manyElements(int count)
{
    return "<r>" + QByteArray("<a/>").repeated(count) + "</r>";
}

// Text under 63 enclosing elements: every one of them keeps all of it.
QByteArray deepText(int bytes)
{
    // The markup around the text is 63×3 + 63×4 = 441 bytes. With bytes = limit − 500 the file is
    // 59 bytes under the size limit.
    return QByteArray("<a>").repeated(63) + QByteArray(bytes, 'x') + QByteArray("</a>").repeated(63);
}

QByteArray utf16(const QByteArray &utf8)
{
    // Little-endian UTF-16 with a byte-order mark, so the reader must detect the encoding from the
    // BOM before it can see any markup.
    QStringEncoder encode(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return encode(QString::fromUtf8(utf8));
}

// Markup written in UTF-7: every '<', '>', '=' and '"' is a "+...-" run,
// so the file's bytes hold none of them.
QByteArray utf7(const QByteArray &ascii)
{
    // The declaration names UTF-7. Only the four characters below are encoded, and every other
    // character is copied as it is.
    QByteArray d = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>";
    for (char c : ascii) {
        switch (c) {
        case '<': d += "+ADw-"; break;
        case '>': d += "+AD4-"; break;
        case '=': d += "+AD0-"; break;
        case '"': d += "+ACI-"; break;
        default: d += c;
        }
    }
    return d;
}

// A fixed seed gives the same 4096 bytes on every run, so a failing row can be repeated.
QByteArray binaryGarbage()
{
    QByteArray d(4096, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : d) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 16);
    }
    return d;
}

} // namespace

// Feeds hostile or unwritable XML to the shared reader and writer and to every reader and saver
// built on them. Each row checks that the error names the file and the reason, that the secret
// file's content never leaks, and that no file is changed or left behind.
class TestXmlBadInput : public QObject {
    Q_OBJECT

private:
    // Holds the secret file and the named pipe for the whole run; both are removed with it.
    QTemporaryDir m_dir;
    // Target of the external-entity rows; its content must never appear in any error.
    QString m_secretFile;
    // A named pipe with no writer: opening it would block, so a reader must refuse it by its type.
    QString m_fifo;

private slots:
    void initTestCase();
    void hostileFileIsRefusedInBoundedTimeAndMemory_data();
    void hostileFileIsRefusedInBoundedTimeAndMemory();
    void readersReportHostileFiles_data();
    void readersReportHostileFiles();
    void cliCheckReportsHostileFiles_data();
    void cliCheckReportsHostileFiles();
    void soundFilesStillRead();
    void declaredEncodings_data();
    void declaredEncodings();
    void unwritableTextIsRefused_data();
    void unwritableTextIsRefused();
    void storableTextRoundTrips();
    void projectAndSettingsSaversRefuse_data();
    void projectAndSettingsSaversRefuse();
};

// Runs before the data functions, so the paths in m_secretFile and m_fifo exist when the
// placeholders {secret} and {fifo} are replaced.
void TestXmlBadInput::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_secretFile = m_dir.filePath(QStringLiteral("secret.txt"));
    testsupport::writeAll(m_secretFile, kSecret + "\n");
    // A reader that opened this pipe would wait for a writer for ever.
    m_fifo = m_dir.filePath(QStringLiteral("pipe"));
    // mkfifo returns 0 on success. If the pipe could not be made, every row that uses it would
    // test nothing.
    QCOMPARE(::mkfifo(QFile::encodeName(m_fifo).constData(), 0600), 0);
}

void TestXmlBadInput::hostileFileIsRefusedInBoundedTimeAndMemory_data()
{
    QTest::addColumn<QByteArray>("data");
    // An empty linkTo means `data` is written as a regular file.
    QTest::addColumn<QString>("linkTo"); // the file is a symbolic link to this instead
    QTest::addColumn<QString>("reason");

    const qint64 limit = kMaxXmlFileBytes;
    QTest::newRow("one byte over the size limit")
        << ("<r>" + QByteArray(limit - 7, 'x') + "</r>" + "  ") << QString() << "larger than 16777216 bytes";
    QTest::newRow("a device without end") << QByteArray() << QStringLiteral("/dev/zero") << "is a device, not a regular file";
    QTest::newRow("a pipe without a writer") << QByteArray() << QStringLiteral("{fifo}") << "is a named pipe, not a regular file";
    // Shows that the encoding check comes first: the 40000 attributes are never counted.
    QTest::newRow("attributes in UTF-7") << utf7(manyAttributes(40000)) << QString() << "encoding \"UTF-7\" is not accepted";
    QTest::newRow("a million nested elements") << deepNesting(1000000) << QString() << "nested too deeply";
    // With limit − 500 bytes of text the file stays 59 bytes under the size limit. A reader that
    // copied the text into all 63 enclosing elements would hold 63 times the file's size.
    QTest::newRow("text kept by 63 enclosing elements")
        << deepText(int(limit) - 500) << QString() << "more text than";
    // Each "<a/>" is 4 bytes, so (limit/4 − 8) elements plus "<r></r>" make a file 25 bytes under
    // the size limit, far beyond the element count.
    QTest::newRow("four million elements") << manyElements(int(limit / 4) - 8) << QString()
                                           << "more than 262144 elements and attributes";
    // No size check stops this file: it is refused by the per-tag attribute limit.
    QTest::newRow("a million attributes in one tag")
        << manyAttributes(1200000) << QString() << "more than 1024 attributes";
    // mid(3) drops the leading "<r>" and chopped(4) the trailing "</r>", leaving one "<row …/>"
    // tag of 1000 attributes. 400 such tags keep each tag under the per-tag limit but make 400000
    // attributes in all, so only the document-wide count can refuse the file.
    QTest::newRow("many small tags of attributes")
        << ("<r>" + manyAttributes(1000).mid(3, -1).chopped(4).repeated(400) + "</r>") << QString()
        << "more than 262144 elements and attributes";
    QTest::newRow("billion laughs") << billionLaughs() << QString() << "document type declarations are not accepted";
    QTest::newRow("billion laughs in UTF-16")
        << utf16(billionLaughs()) << QString() << "document type declarations are not accepted";
    // The per-tag limit must hold after decoding UTF-16, where the file's bytes double.
    QTest::newRow("attributes in UTF-16") << utf16(manyAttributes(5000)) << QString() << "more than 1024 attributes";
    QTest::newRow("quadratic blowup") << quadraticBlowup() << QString() << "document type declarations are not accepted";
    QTest::newRow("external entity: /etc/passwd")
        << externalEntity(QStringLiteral("/etc/passwd")) << QString() << "document type declarations are not accepted";
    QTest::newRow("external entity: a pipe")
        << externalEntity(QStringLiteral("{fifo}")) << QString() << "document type declarations are not accepted";
    QTest::newRow("external parameter entity")
        << externalParameterEntity(QStringLiteral("{secret}")) << QString() << "document type declarations are not accepted";
    QTest::newRow("external document type") << externalDtd(QStringLiteral("{secret}")) << QString()
                                            << "document type declarations are not accepted";
    // A truncated file close to the size limit must end in a parse error, not in a wait for more
    // input.
    QTest::newRow("a huge unclosed element") << ("<r><a>" + QByteArray(int(limit) - 100, 'y')) << QString()
                                             << "Premature end of document";
    // The message only has to give the position; the row checks that an unclosed comment of nearly
    // 16 MiB still yields one.
    QTest::newRow("a huge unclosed comment") << ("<r><!--" + QByteArray(int(limit) - 100, '-')) << QString() << "line 1";
}

void TestXmlBadInput::hostileFileIsRefusedInBoundedTimeAndMemory()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, linkTo);
    QFETCH(QString, reason);
    // Placeholders stand for paths known only at run time.
    data.replace("{fifo}", QFile::encodeName(m_fifo));
    data.replace("{secret}", QFile::encodeName(m_secretFile));

    const QString path = m_dir.filePath(QStringLiteral("hostile.xml"));
    // QFile::link does not replace an existing file, so the previous row's file or link is removed
    // first.
    QFile::remove(path);
    linkTo.replace(QLatin1String("{fifo}"), m_fifo);
    if (linkTo.isEmpty())
        testsupport::writeAll(path, data);
    else
        QVERIFY(QFile::link(linkTo, path));
    data = QByteArray(); // the child needs none of it

    // Reading happens in a forked child with a two-minute deadline. The child returns "parsed" on
    // success, which would then fail the checks below because it holds no path, or else the error
    // text.
    const faults::ChildRun run = faults::runInChild(
        [&] {
            QString error;
            const auto doc = loadXmlFile(path, &error);
            return doc ? QByteArray("parsed") : error.toUtf8();
        },
        120000);
    QFile::remove(path);
    QVERIFY2(run.finished, "the reader did not end within two minutes");
    QVERIFY2(run.normalExit, "the reader crashed");
    const QString error = QString::fromUtf8(run.result);
    // Every refusal must name the file, in native separators, so the user can find it.
    QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // The canary's absence shows the external target was never read into the message.
    QVERIFY(!error.contains(QString::fromLatin1(kSecret)));
    // The file itself may be held (16 MiB, and as UTF-16 by the reader): the
    // worst case here stays under 100 MiB; a sanitizer's quarantine holds
    // freed memory longer.
    QVERIFY2(run.peakGrowthKiB < kMemoryLimitKiB, qPrintable(QStringLiteral("peak growth %1 KiB").arg(run.peakGrowthKiB)));
}

void TestXmlBadInput::readersReportHostileFiles_data()
{
    QTest::addColumn<QString>("reader");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");

    // Each hostile file with the phrase its refusal must contain. The shorter phrases leave room
    // for readers that word the rest differently.
    const QList<QPair<const char *, QPair<QByteArray, QString>>> files = {
        {"billion laughs", {billionLaughs(), QStringLiteral("document type declarations are not accepted")}},
        {"external entity", {externalEntity(QStringLiteral("{secret}")), QStringLiteral("document type declarations")}},
        {"deep nesting", {deepNesting(5000), QStringLiteral("nested too deeply")}},
        {"many attributes", {manyAttributes(3000), QStringLiteral("more than 1024 attributes")}},
        {"binary garbage", {binaryGarbage(), QStringLiteral("is not a valid XML file: line")}},
        {"truncated", {QByteArray("<Par_Gen><Hardware_Type>1</Hardware_Type><Ser_Ty"), QStringLiteral("line 1, column")}},
        {"empty", {QByteArray(), QStringLiteral("is not a valid XML file")}},
    };
    // Every reader is paired with every file: 7 × 7 = 49 rows.
    const QStringList readers = {"loadParGen", "readHardwareType", "readRuleEditorParameters", "loadSdoFile",
                                 "loadDiagnosisFile", "readSettings", "compileProjectImage"};
    // The row name joins reader and file, e.g. "loadSdoFile: empty".
    for (const QString &reader : readers) {
        for (const auto &[name, file] : files)
            QTest::addRow("%s: %s", qPrintable(reader), name) << reader << file.first << file.second;
    }
}

void TestXmlBadInput::readersReportHostileFiles()
{
    QFETCH(QString, reader);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    data.replace("{secret}", QFile::encodeName(m_secretFile));

    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant"));
    QVERIFY(QDir().mkpath(project + QStringLiteral("/bin")));
    QString file;
    QString error;
    bool refused = false;
    if (reader == QLatin1String("loadParGen")) {
        file = project + QStringLiteral("/ParGen.xml");
        testsupport::writeAll(file, data);
        refused = !loadParGen(file, &error);
    } else if (reader == QLatin1String("readHardwareType")) {
        file = project + QStringLiteral("/ParGen.xml");
        testsupport::writeAll(file, data);
        refused = !readHardwareType(file, &error);
    } else if (reader == QLatin1String("readRuleEditorParameters")) {
        file = project + QStringLiteral("/ParGen.xml");
        testsupport::writeAll(file, data);
        refused = !readRuleEditorParameters(file, &error);
    } else if (reader == QLatin1String("loadSdoFile")) {
        file = project + QStringLiteral("/sdo.xml");
        testsupport::writeAll(file, data);
        AccessRuleTables tables = emptyAccessRuleTables();
        refused = !loadSdoFile(file, tables, &error);
        // Even a partly read file must leave the tables exactly as they were passed in.
        QCOMPARE(tables, emptyAccessRuleTables()); // nothing half-read is kept
    } else if (reader == QLatin1String("loadDiagnosisFile")) {
        file = project + QStringLiteral("/diagnosis.xml");
        testsupport::writeAll(file, data);
        refused = !loadDiagnosisFile(file, &error);
    } else if (reader == QLatin1String("readSettings")) {
        AppState state;
        state.setProgramPath(dir.path());
        file = settingsFilePath(state);
        testsupport::writeAll(file, data);
        // The language is changed first, so the check below proves that a refusal resets the state
        // to its defaults instead of leaving it as it was.
        state.Lang_Name = QStringLiteral("changed");
        refused = !readSettings(state, &error);
        QCOMPARE(state.Lang_Name, QStringLiteral("English")); // started with the defaults
    } else if (reader == QLatin1String("compileProjectImage")) {
        // A valid ParGen.xml lets compilation get past the parameters and reach the hostile
        // sdo.xml. An empty image means the compile was refused.
        testsupport::writeAll(project + QStringLiteral("/ParGen.xml"), parGenFileBytes(ParameterSet()));
        file = project + QStringLiteral("/sdo.xml");
        testsupport::writeAll(file, data);
        refused = compileProjectImage(project, nullptr, &error).isEmpty();
    }
    QVERIFY(refused);
    QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(!error.contains(QString::fromLatin1(kSecret)));
    QCOMPARE(testsupport::readAll(file), data); // a reader never writes
}

void TestXmlBadInput::cliCheckReportsHostileFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    // Three project files × four hostile contents: 12 rows, each in a project of its own.
    for (const char *file : {"ParGen.xml", "sdo.xml", "diagnosis.xml"}) {
        QTest::addRow("%s: billion laughs", file) << file << billionLaughs() << "document type declarations";
        QTest::addRow("%s: external entity", file) << file << externalEntity(QStringLiteral("{secret}"))
                                                   << "document type declarations";
        QTest::addRow("%s: many attributes", file) << file << manyAttributes(100000) << "more than 1024 attributes";
        QTest::addRow("%s: binary", file) << file << binaryGarbage() << "is not a valid XML file";
    }
}

void TestXmlBadInput::cliCheckReportsHostileFiles()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    data.replace("{secret}", QFile::encodeName(m_secretFile));
    QTemporaryDir dir;
    const QString project = dir.filePath(QStringLiteral("Plant"));
    QVERIFY(QDir().mkpath(project));
    const QString path = project + QLatin1Char('/') + file;
    testsupport::writeAll(path, data);

    QProcess cli;
    // The command-line check runs in its own process, so its full path from the project directory
    // to the printed report is covered.
    cli.start(testsupport::binPath(QStringLiteral("sintaro-cli")), {QStringLiteral("check"), project});
    QVERIFY(cli.waitForStarted(5000));
    // Killed on timeout so that a hung checker does not outlive the test.
    if (!cli.waitForFinished(60000)) {
        cli.kill();
        cli.waitForFinished(2000);
        QFAIL("sintaro-cli check did not end within a minute");
    }
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    // Either exit code 1 or 2 is taken as a report of the bad file; a crash or 0 is not.
    QVERIFY2(cli.exitCode() == 1 || cli.exitCode() == 2, qPrintable(QString::number(cli.exitCode())));
    // Both channels are joined because the message may go to either one.
    const QString out = QString::fromUtf8(cli.readAllStandardOutput() + cli.readAllStandardError());
    QVERIFY2(out.contains(QDir::toNativeSeparators(path)), qPrintable(out));
    QVERIFY2(out.contains(reason), qPrintable(out));
    QVERIFY(!out.contains(QString::fromLatin1(kSecret)));
    QCOMPARE(testsupport::readAll(path), data);
}

void TestXmlBadInput::declaredEncodings_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("text"); // the root's text; empty: refused
    // Prefixes `rest` with an XML declaration that names `encoding`.
    auto declared = [](const char *encoding, const QByteArray &rest) {
        return "<?xml version=\"1.0\" encoding=\"" + QByteArray(encoding) + "\"?>" + rest;
    };
    // The two bytes are é in UTF-8 and must come back as U+00E9.
    QTest::newRow("UTF-8") << declared("UTF-8", "<r>\xC3\xA9</r>") << QStringLiteral(u"\u00E9");
    QTest::newRow("utf-8 in small letters") << declared("utf-8", "<r>a</r>") << QStringLiteral("a");
    QTest::newRow("US-ASCII") << declared("US-ASCII", "<r>a</r>") << QStringLiteral("a");
    // The same character as a single byte must decode the same way when Latin-1 is declared.
    QTest::newRow("ISO-8859-1") << declared("ISO-8859-1", "<r>\xE9</r>") << QStringLiteral(u"\u00E9");
    // 0x80 is the euro sign only in Windows-1252, so this row tells that table apart from Latin-1.
    // The name is also given in small letters.
    QTest::newRow("Windows-1252") << declared("windows-1252", "<r>\x80</r>") << QStringLiteral(u"\u20AC");
    QTest::newRow("UTF-16 with a byte-order mark") << utf16(declared("UTF-16", "<r>a</r>")) << QStringLiteral("a");
    QTest::newRow("UTF-7") << utf7("<r>a</r>") << QString();
    // A UTF-8 byte-order mark before the declaration must not let UTF-7 through.
    QTest::newRow("UTF-7 after a byte-order mark") << ("\xEF\xBB\xBF" + utf7("<r>a</r>")) << QString();
    // The declaration must be read after decoding UTF-16, or UTF-7 would slip past the check.
    QTest::newRow("UTF-7 declared in UTF-16") << utf16(declared("UTF-7", "<r>a</r>")) << QString();
    QTest::newRow("EBCDIC") << declared("IBM037", "<r>a</r>") << QString();
    QTest::newRow("an unknown name") << declared("x-unknown", "<r>a</r>") << QString();
}

void TestXmlBadInput::declaredEncodings()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, text);
    QString error;
    const auto doc = parseXml(data, &error);
    // An empty expected text means the row expects a refusal.
    if (text.isEmpty()) {
        QVERIFY(!doc);
        QVERIFY2(error.contains(QLatin1String("is not accepted")), qPrintable(error));
    } else {
        QVERIFY2(doc, qPrintable(error));
        QCOMPARE(doc->root.text, text);
    }
}

void TestXmlBadInput::soundFilesStillRead()
{
    // What the screening must let through: comments, character data,
    // processing instructions and quotes holding markup characters.
    const QByteArray data = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- <!DOCTYPE x> a=\"b\" -->"
                            "<r k='a=\"b\"&lt;&gt;' j=\"x'y\"><![CDATA[<!ENTITY e> = = =]]><?pi <!x>?>t</r>"
                            "<!--SW_VERSION = 2.110-->";
    QString error;
    const auto doc = parseXml(data, &error);
    QVERIFY2(doc, qPrintable(error));
    // Quoted markup characters and entity references inside attribute values come back decoded.
    QCOMPARE(doc->root.attribute(u"k"), std::optional<QString>(QStringLiteral("a=\"b\"<>")));
    QCOMPARE(doc->root.attribute(u"j"), std::optional<QString>(QStringLiteral("x'y")));
    // The CDATA content and the trailing "t" join into the root's text, and the processing
    // instruction adds nothing to it.
    QCOMPARE(doc->root.text, QStringLiteral("<!ENTITY e> = = =t"));

    // The limits themselves are allowed.
    QVERIFY2(parseXml(manyAttributes(kMaxXmlAttributesPerElement), &error), qPrintable(error));
    QVERIFY2(parseXml(deepNesting(kMaxXmlDepth), &error), qPrintable(error));
    QVERIFY(!parseXml(deepNesting(kMaxXmlDepth + 1), &error));
    // UTF-16 input that holds a non-ASCII character must still be read.
    QVERIFY2(parseXml(utf16("<r a=\"1\"><b>\xC3\xA4</b></r>"), &error), qPrintable(error));
}

void TestXmlBadInput::unwritableTextIsRefused_data()
{
    QTest::addColumn<QString>("where"); // text, attribute, comment, name
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason");

    // The character under test goes between "a" and "b", so it is neither first nor last.
    const QString mid = QStringLiteral("a%1b");
    QTest::newRow("U+0001 in text") << "text" << mid.arg(QChar(0x0001)) << "element r/a holds the character U+0001";
    QTest::newRow("U+0000 in text") << "text" << mid.arg(QChar(0x0000)) << "U+0000";
    QTest::newRow("U+001F in an attribute") << "attribute" << mid.arg(QChar(0x001F)) << "attribute k holds the character U+001F";
    QTest::newRow("lone high surrogate") << "text" << mid.arg(QChar(0xD800)) << "U+D800";
    QTest::newRow("lone low surrogate in an attribute") << "attribute" << mid.arg(QChar(0xDC00)) << "U+DC00";
    // A high surrogate with nothing after it, checked at the very end of the text.
    QTest::newRow("surrogate at the end") << "text" << QStringLiteral("ab") + QChar(0xD83D) << "U+D83D";
    QTest::newRow("U+FFFE") << "text" << mid.arg(QChar(0xFFFE)) << "U+FFFE";
    QTest::newRow("U+FFFF in an attribute") << "attribute" << mid.arg(QChar(0xFFFF)) << "U+FFFF";
    QTest::newRow("U+0001 in the comment") << "comment" << mid.arg(QChar(0x0001)) << "the comment holds the character U+0001";
    QTest::newRow("double hyphen in the comment") << "comment" << QStringLiteral("a--b") << "\"--\"";
    // A comment ending in "-" would run into the closing "-->" and form "--", so it is refused
    // like an inner "--".
    QTest::newRow("comment ending in a hyphen") << "comment" << QStringLiteral("ab-") << "\"--\"";
    QTest::newRow("element name with a blank") << "name" << QStringLiteral("a b") << "is not a valid XML name";
    // An empty name is refused as well.
    QTest::newRow("empty element name") << "name" << QString() << "is not a valid XML name";
}

void TestXmlBadInput::unwritableTextIsRefused()
{
    QFETCH(QString, where);
    QFETCH(QString, value);
    QFETCH(QString, reason);

    XmlElement root;
    root.name = QStringLiteral("r");
    // Starts from a valid tree, element a with text "plain" and attribute k="v", and then spoils
    // exactly one place.
    XmlElement &a = root.addChild(QStringLiteral("a"), QStringLiteral("plain"));
    a.setAttribute(QStringLiteral("k"), QStringLiteral("v"));
    QString comment = projectFileVersionComment();
    if (where == QLatin1String("text"))
        a.text = value;
    else if (where == QLatin1String("attribute"))
        a.setAttribute(QStringLiteral("k"), value);
    else if (where == QLatin1String("comment"))
        comment = value;
    else
        a.name = value;

    QString error;
    // An empty result means refusal.
    QVERIFY(serializeXml(root, comment, &error).isEmpty());
    QVERIFY2(error.contains(reason), qPrintable(error));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.xml"));
    const QByteArray old = "<r><a k=\"v\">old</a></r>";
    testsupport::writeAll(path, old);
    // Cleared so that the check below sees only saveXmlFile's own message.
    error.clear();
    QVERIFY(!saveXmlFile(path, root, comment, &error));
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path) + QStringLiteral(": ")),
             qPrintable(error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    // A refused save leaves the old bytes in place. The listing, hidden files included, shows that
    // no temporary file is left behind.
    QCOMPARE(testsupport::readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.xml")});
}

void TestXmlBadInput::storableTextRoundTrips()
{
    // Everything XML can carry is written and read back unchanged: the
    // edges of the allowed ranges, a surrogate pair, markup characters.
    const QString text = QStringLiteral("\t\n \u00E4\uD7FF\uE000\uFFFD") + QChar(0xD83D) + QChar(0xDE00)
                         + QStringLiteral("<&>\"'");
    XmlElement root;
    root.name = QStringLiteral("r");
    root.addChild(QStringLiteral("a"), text).setAttribute(QStringLiteral("k"), QStringLiteral("\u00E4<&>\"'") + QChar(0xD83D) + QChar(0xDE00));
    QString error;
    const QByteArray bytes = serializeXml(root, projectFileVersionComment(), &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    QVERIFY(error.isEmpty());
    // The version comment is written after the root element.
    QVERIFY(bytes.endsWith("<!--SW_VERSION = 2.110-->"));
    const auto doc = parseXml(bytes, &error);
    QVERIFY2(doc, qPrintable(error));
    QCOMPARE(doc->root.childText(u"a"), std::optional<QString>(text));
    // Compared against the tree's own attribute value, since it was built inline.
    QCOMPARE(doc->root.child(u"a")->attribute(u"k"), root.children[0].attribute(u"k"));
}

void TestXmlBadInput::projectAndSettingsSaversRefuse_data()
{
    QTest::addColumn<QString>("saver");
    QTest::newRow("saveParGen") << "saveParGen";
    QTest::newRow("saveSdoFile") << "saveSdoFile";
    QTest::newRow("saveDiagnosisFile") << "saveDiagnosisFile";
    QTest::newRow("Save_Setting") << "Save_Setting";
}

// Each saver gets a value that XML cannot store; the file's old content must survive and no
// temporary file may remain.
void TestXmlBadInput::projectAndSettingsSaversRefuse()
{
    QFETCH(QString, saver);
    QTemporaryDir dir;
    // "1" followed by U+0001, a control character that XML cannot carry.
    const QString bad = QStringLiteral("1") + QChar(0x0001);
    const QByteArray old = "<old/>";
    QString path;
    QString error;
    bool saved = true;
    if (saver == QLatin1String("saveParGen")) {
        path = dir.filePath(QStringLiteral("ParGen.xml"));
        testsupport::writeAll(path, old);
        ParameterSet set;
        set.setNumber(Param::Ser_TO, bad);
        saved = saveParGen(path, set, &error);
    } else if (saver == QLatin1String("saveSdoFile")) {
        path = dir.filePath(QStringLiteral("sdo.xml"));
        testsupport::writeAll(path, old);
        AccessRuleTables tables = emptyAccessRuleTables();
        // Only row 0 of the read table is filled; its mnemonic ends in U+FFFE.
        tables.read[0].Slave_ID = QStringLiteral("1");
        tables.read[0].Mnemonic = QStringLiteral("x") + QChar(0xFFFE);
        saved = saveSdoFile(path, tables, &error);
    } else if (saver == QLatin1String("saveDiagnosisFile")) {
        path = dir.filePath(QStringLiteral("diagnosis.xml"));
        testsupport::writeAll(path, old);
        // The second entry ends in a lone high surrogate.
        saved = saveDiagnosisFile(path, {QStringLiteral("5"), QStringLiteral("7") + QChar(0xD800)}, &error);
    } else {
        AppState state;
        state.setProgramPath(dir.path());
        path = settingsFilePath(state);
        testsupport::writeAll(path, old);
        // The control character sits in the middle of the language name.
        state.Lang_Name = QStringLiteral("Fran") + QChar(0x0001) + QStringLiteral("ais");
        saved = Save_Setting(state, &error);
    }
    QVERIFY(!saved);
    QVERIFY2(error.startsWith(QStringLiteral("Cannot write ") + QDir::toNativeSeparators(path)), qPrintable(error));
    // Each saver must pass on the writer's reason, not only the "Cannot write" prefix.
    QVERIFY2(error.contains(QStringLiteral("an XML file cannot store")), qPrintable(error));
    QCOMPARE(testsupport::readAll(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(path).fileName()});
}

SINTARO_TEST_GUILESS_MAIN(TestXmlBadInput)
#include "tst_xml_bad_input.moc"
