// From an image back to a project: the round trip over random projects of
// both layouts and over the sample projects, and the refusals of damaged
// images, each with its reason.
#include "image/ImageCompare.h"
#include "image/ImageImport.h"
#include "image/ImageParse.h"
#include "image/USaveBincc.h"

#include "diagnosis/DiagnosisList.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace sintaro;

using Damage = std::function<void(QByteArray &)>;
// Lets each refusal row carry the damage it does to a valid image as a callable that edits the
// bytes in place, so one test body can run every row.
Q_DECLARE_METATYPE(Damage)

namespace {

// Compiles the documents an imported project would produce, as the editors would save them. The
// round-trip tests compare its bytes with the image the project came from; an empty result means
// the compile failed and `error` says why.
QByteArray compileImported(const ImportedProject &project, QString *error)
{
    return compileProjectDocuments(importedProjectDocuments(project), nullptr, error);
}

// Stores `v` little-endian: low byte first, four bytes in all. For example, 0x12345678 at offset 0
// gives 78 56 34 12. The caller must leave at least four bytes from `at`.
void putU32(QByteArray &d, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        d[at + i] = char((v >> (8 * i)) & 0xFF);
}

// The two-byte form of putU32: 0x1234 is written as 34 then 12.
void putU16(QByteArray &d, int at, quint16 v)
{
    d[at] = char(v & 0xFF);
    d[at + 1] = char(v >> 8);
}

// A project as the editors could have saved it, every value drawn from
// what the editors and the compiler accept.
class RandomProject {
public:
    // The seed alone fixes every value drawn, so a failing project number can be reproduced.
    explicit RandomProject(quint32 seed) : m_rng(seed) {}

    // Fills every parameter in the table according to its encoding, then fixes what the layout
    // needs. The draws happen in a fixed order, so moving a `pick` call changes every later
    // project of the same seed.
    ImportedProject make(bool ethernet)
    {
        ImportedProject p;
        p.layout = ethernet ? ImageLayout::B : ImageLayout::A;
        ParameterSet &s = p.parameters;
        for (const ParameterInfo &info : parameterTable()) {
            switch (info.encoding) {
            case Encoding::Choice: s.setChoice(info.id, pick(0, info.choiceCount - 1)); break;
            case Encoding::Flag: s.setFlag(info.id, pick(0, 1)); break;
            case Encoding::Number: s.setNumber(info.id, QString::number(number())); break;
            }
        }
        // The random pass may have put any choice here; the hardware type must match the layout so
        // that the compile takes the layout asked for.
        s.setChoice(Param::Hardware_Type, ethernet ? 1 : 0);
        // One project in ten gets the reserved pair of async start positions, which the import
        // report treats specially.
        if (pick(0, 9) == 0) {
            s.setNumber(Param::Profi_Async_Req_Start_IN, QString::number(kReservedAsyncStartIn));
            s.setNumber(Param::Profi_Async_Req_Start_OUT, QString::number(kReservedAsyncStartOut));
        }
        // One table in four ranges over the full rule count, so full tables are also tested; the
        // rest stay small, at 0 to 12 rules.
        const int reads = pick(0, 3) == 0 ? pick(0, kRulesPerTable) : pick(0, 12);
        const int writes = pick(0, 3) == 0 ? pick(0, kRulesPerTable) : pick(0, 12);
        for (int i = 0; i < reads; ++i)
            p.rules.read[i] = rule(ethernet, false);
        for (int i = 0; i < writes; ++i)
            p.rules.write[i] = rule(ethernet, true);
        // `pick(0, 9)` is drawn first for both layouts, keeping the sequence of draws the same.
        // Only layout A can get 70 IDs; otherwise the count stays within kDiagnosisEntryCount.
        const int ids = pick(0, 9) == 0 && !ethernet ? 70 : pick(0, kDiagnosisEntryCount);
        for (int i = 0; i < ids; ++i)
            p.diagnosis << QString::number(pick(0, 255));
        // Half the projects also get values the editors would not write, which tests that these
        // round-trip too.
        if (pick(0, 1))
            handEdit(s, ethernet);
        return p;
    }

private:
    // QRandomGenerator::bounded excludes its upper bound, so `high + 1` makes both ends reachable.
    // For example, `pick(0, 7)` yields 0 to 7.
    int pick(int low, int high) { return int(m_rng.bounded(qint64(low), qint64(high) + 1)); }

    // What a hand-edited ParGen.xml holds and the compiler still takes: a
    // PROFIBUS baud rate other than 10, choices outside their lists, flags
    // that are numbers, negative and large 32-bit values.
    void handEdit(ParameterSet &s, bool ethernet)
    {
        // Includes the smallest and the largest 32-bit int, so values at both ends of the range
        // must survive compile and import.
        static const int odd[] = {-1, 3, 8, 11, 99, 257, -2147483647 - 1, 2147483647};
        auto oddNumber = [&] { return QString::number(odd[pick(0, 7)]); };
        // Any value from 0 to 11 is stored raw, bypassing the choice list.
        s.setEncoded(Param::Profi_Baud, QString::number(pick(0, 11)));
        for (Param id : {Param::Ser_Baud, Param::Ser_Par, Param::Ser_StopBits, Param::Ser_Write_Mode, Param::Ser_DataBits})
            if (pick(0, 1))
                s.setEncoded(id, oddNumber());
        // One in four of these flags gets a number up to 300 instead of 0 or 1.
        for (Param id : {Param::Profi_Enable_Error, Param::Profi_Enable_Diagnosis, Param::Profi_Enable_Cancel_Data,
                         Param::Profi_Diagnosis_Zero, Param::Del_Modbus_on_PROFI_error})
            if (pick(0, 3) == 0)
                s.setEncoded(id, QString::number(pick(0, 300)));
        // One in three of these numbers is replaced by one of the odd values, including negative
        // ones.
        for (Param id : {Param::Ser_TO, Param::Ser_CD, Param::Profi_NB_IN, Param::Profi_NB_OUT,
                         Param::Profi_Async_Req_Start_IN, Param::Profi_Async_Req_Start_OUT,
                         Param::Profi_Enable_Error_Address, Param::Profi_Num_Cont_Err, Param::Profi_ID})
            if (pick(0, 2) == 0)
                s.setEncoded(id, oddNumber());
        // The flags of layout B read only "1"; with the error address
        // "-1" the state field holds 0xFFFFFFFF without the diagnosis bit.
        if (ethernet && pick(0, 3) == 0) {
            // Set together so the image holds the state the comment above describes. The random
            // flags and address drawn earlier could otherwise mix in the diagnosis bit.
            s.setFlag(Param::Profi_Enable_Error, true);
            s.setFlag(Param::Profi_Enable_Diagnosis, false);
            s.setEncoded(Param::Profi_Enable_Error_Address, QStringLiteral("-1"));
        }
    }

    // Mostly in the editors' ranges, now and then a number the compiler
    // reduces to its field.
    int number()
    {
        // Each of the four ranges is picked with equal chance; the last one goes well past what
        // 16-bit fields hold, which tests the compiler's reduction of numbers to their fields.
        switch (pick(0, 3)) {
        case 0: return pick(0, 255);
        case 1: return pick(0, 65535);
        case 2: return pick(0, 300);
        default: return pick(0, 2000000);
        }
    }

    QString yn() { return pick(0, 1) ? QStringLiteral("Y") : QStringLiteral("N"); }

    Access_Rule rule(bool ethernet, bool write)
    {
        // Starts from the rule an editor creates, then overwrites each field the image can hold.
        Access_Rule r = Access_Rule::newRule();
        static const QStringList readTypes{"Coil Status", "Input Status", "Holding Register", "Input Register"};
        static const QStringList writeTypes{"Coil Status", "Holding Register"};
        r.Enable = yn();
        r.Slave_ID = QString::number(pick(0, 255));
        r.Type = write ? writeTypes[pick(0, 1)] : readTypes[pick(0, 3)];
        r.Address_Mod = QString::number(pick(0, 65535));
        // Coil and input status count bits, the register types count 16-bit words, and the point
        // limits below differ by that.
        const bool bits = r.Type == QLatin1String("Coil Status") || r.Type == QLatin1String("Input Status");
        // One rule in three has a single point.
        int points = pick(0, 2) == 0 ? 1 : pick(0, 255);
        // Layout B narrows the range: reads go up to 2040 bit points or 127 register points, and
        // writes are either 1 point or up to 2000.
        if (ethernet && !write)
            points = bits ? pick(0, 2040) : pick(0, 127);
        else if (ethernet)
            points = pick(0, 1) ? 1 : pick(0, 2000);
        r.NPoint = QString::number(points);
        r.PollTime = QString::number(pick(0, 100000000));
        r.OnChange = yn();
        r.OnCMD = yn();
        r.MaxError = QString::number(pick(0, 100000000));
        // Layout B allows PROFIBUS positions up to 65535; layout A keeps them within one byte.
        r.Address_Profi = QString::number(ethernet ? pick(0, 65535) : pick(0, 255));
        r.Bit = QString::number(pick(0, 7));
        r.Swap = yn();
        // Only write rules carry the force-function flag; reads leave it empty.
        r.ForceF15F16 = write ? yn() : QString();
        // The mnemonic is drawn although the image cannot store it. The round trip compares bytes,
        // not rules, so the loss does not fail it.
        r.Mnemonic = QStringLiteral("Pump %1").arg(pick(1, 99));
        return r;
    }

    QRandomGenerator m_rng;
};

// Compiles a shipped sample project from the source tree. On failure it logs the error and returns
// an empty array, which every caller checks.
QByteArray compileSample(const QString &name)
{
    QString error;
    const QByteArray bytes =
        compileProjectImage(QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/") + name, nullptr, &error);
    if (bytes.isEmpty())
        qWarning() << error;
    return bytes;
}

} // namespace

// Each slot compiles or builds an image, imports it, and checks either the bytes compiled again or
// the exact refusal text.
class TestImageImport : public QObject {
    Q_OBJECT

private slots:
    void roundTripRandom_data();
    void roundTripRandom();
    void roundTripSamples_data();
    void roundTripSamples();
    void deviceAreaIgnoresWhatFollows();
    void refusals_data();
    void refusals();
    void reportNamesWhatIsLost();
    void reportNamesWhatTheEditorsChange();
    void layoutBValuesNoProjectHolds();
    void writesProjectThroughEditors();
    void largerThanAnyImageIsRefused_data();
    void largerThanAnyImageIsRefused();
};

// Covers one size far beyond any layout and the first size just past the largest layout.
void TestImageImport::largerThanAnyImageIsRefused_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("1 MiB") << 1024 * 1024;
    QTest::newRow("one byte more than layout B") << kLayoutBImageSize + 1;
}

// Refused before anything is read or compared in it, naming the size.
void TestImageImport::largerThanAnyImageIsRefused()
{
    QFETCH(int, size);
    // Random content shows that the size check comes first: the message must name the size,
    // whatever the bytes are.
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator random(34);
    for (char &c : data)
        c = char(random.bounded(256));
    QString error;
    QVERIFY(!importImage(data, &error));
    QVERIFY2(error.startsWith(QStringLiteral("not a configuration image: %1 bytes").arg(size)), qPrintable(error));

    // A minimal project that declares hardware type 1 is enough to reach the comparison. The
    // comparison must then report the image as unreadable, with no differences listed.
    QTemporaryDir project;
    QFile parGen(QDir(project.path()).filePath(QStringLiteral("ParGen.xml")));
    QVERIFY(parGen.open(QIODevice::WriteOnly));
    parGen.write("<Par_Gen><Hardware_Type>1</Hardware_Type></Par_Gen>");
    parGen.close();
    const ProjectComparison comparison = compareProjectWithImage(project.path(), data);
    QCOMPARE(comparison.status, ProjectComparison::ImageUnreadable);
    QVERIFY2(comparison.error.contains(QStringLiteral("not a configuration image")), qPrintable(comparison.error));
    QVERIFY(comparison.differences.isEmpty());
}

void TestImageImport::roundTripRandom_data()
{
    QTest::addColumn<bool>("ethernet");
    QTest::newRow("layout A") << false;
    QTest::newRow("layout B") << true;
}

void TestImageImport::roundTripRandom()
{
    QFETCH(bool, ethernet);
    // A different fixed seed for each layout keeps the two runs independent and repeatable.
    RandomProject random(ethernet ? 23002 : 23001);
    // 300 projects per layout. Each is compiled, imported and compiled again, and the second
    // compile must match the first byte for byte.
    for (int n = 0; n < 300; ++n) {
        const ImportedProject original = random.make(ethernet);
        QString error;
        const QByteArray image = compileImported(original, &error);
        QVERIFY2(!image.isEmpty(), qPrintable(QStringLiteral("project %1: %2").arg(n).arg(error)));
        const std::optional<ImportedProject> imported = importImage(image, &error);
        QVERIFY2(imported, qPrintable(QStringLiteral("project %1: %2").arg(n).arg(error)));
        const QByteArray again = compileImported(*imported, &error);
        QVERIFY2(!again.isEmpty(), qPrintable(error));
        // The sizes are compared first, so the byte loop below cannot index past either array.
        QCOMPARE(again.size(), image.size());
        if (again != image) {
            // QVERIFY2 stops at the first failure, so the message names the project and the first
            // byte that differs, rather than two hex dumps.
            for (qsizetype i = 0; i < image.size(); ++i)
                QVERIFY2(again[i] == image[i], qPrintable(QStringLiteral("project %1: byte %2 differs").arg(n).arg(i)));
        }
        // The comparison the application shows must also find nothing.
        QVERIFY(compareImageBytes(again, image).isEmpty());
        // The same image in a device's area, after what an earlier write left.
        if (!ethernet && image.size() < kDeviceAreaBytes) {
            const QByteArray area = image + QByteArray(kDeviceAreaBytes - image.size(), char(0xA5));
            const std::optional<ImportedProject> fromArea = importImage(area, &error);
            QVERIFY2(fromArea, qPrintable(QStringLiteral("project %1 in an area: %2").arg(n).arg(error)));
            QCOMPARE(compileImported(*fromArea, &error), image);
            QVERIFY(compareImageBytes(image, area).isEmpty());
        }
    }
}

// One sample per layout: "line" gives a layout A image and "ethernet" a layout B image.
void TestImageImport::roundTripSamples_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("line") << "Sample Line";
    QTest::newRow("ethernet") << "Sample Ethernet";
}

void TestImageImport::roundTripSamples()
{
    QFETCH(QString, sample);
    const QByteArray image = compileSample(sample);
    QVERIFY(!image.isEmpty());
    QString error;
    const std::optional<ImportedProject> imported = importImage(image, &error);
    QVERIFY2(imported, qPrintable(error));
    // Through the files on disk, as a user gets them.
    QTemporaryDir dir;
    // Goes through the written files and compileProjectImage, not compileImported, so that reading
    // back the files a user gets is also covered.
    QVERIFY(writeImportedProject(dir.path(), *imported, importReportText(*imported, QStringLiteral("bank.bin")), &error));
    const QByteArray again = compileProjectImage(dir.path(), nullptr, &error);
    QVERIFY2(!again.isEmpty(), qPrintable(error));
    // Compares hex strings so that a failure prints readable bytes.
    QCOMPARE(again.toHex(), image.toHex());
}

void TestImageImport::deviceAreaIgnoresWhatFollows()
{
    // Pads up to exactly kDeviceAreaBytes, so the tail fills the area. This assumes the sample
    // image is shorter than the area.
    const QByteArray image = compileSample(QStringLiteral("Sample Line"));
    QByteArray area = image;
    // Left over from an earlier, longer image.
    area.append(QByteArray(kDeviceAreaBytes - image.size(), '\x5A'));
    QString error;
    const std::optional<ImportedProject> imported = importImage(area, &error);
    QVERIFY2(imported, qPrintable(error));
    QCOMPARE(compileImported(*imported, &error).toHex(), image.toHex());
    // The same tail on a bank.bin is not an image.
    QByteArray longer = image + QByteArray(5, '\x5A');
    // Any length other than the image's own, and other than a full device area, is refused. The
    // message names the actual length, here the image size plus 5.
    QVERIFY(!importImage(longer, &error));
    QVERIFY2(error.contains(QStringLiteral("holds %1 bytes").arg(longer.size())), qPrintable(error));
}

void TestImageImport::refusals_data()
{
    QTest::addColumn<bool>("ethernet");
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("reason");

    // The base layout A image of "Sample Line"; its offsets are read from it.
    QTest::newRow("A: read list not at 16") << false << Damage([](QByteArray &d) { putU32(d, 0, 17); })
                                            << "read rules at offset 17, not at 16";
    // Replaces the 32-bit word at byte 4 with its low byte plus one, so the ID list no longer
    // starts after a whole number of rules.
    QTest::newRow("A: ID list offset not whole rules") << false << Damage([](QByteArray &d) { putU32(d, 4, d[4] + 1); })
                                                      << "does not follow whole 7-byte rules";
    QTest::newRow("A: bitmap not before parameters") << false << Damage([](QByteArray &d) { putU32(d, 12, d[12] + 1); })
                                                     << "not 32 bytes after the diagnosis bitmap";
    QTest::newRow("A: rule counts disagree") << false
                                             << Damage([](QByteArray &d) {
                                                    // Takes the low byte of the word at byte 12 as the
                                                    // base position; the 16-bit value 12 bytes past it
                                                    // is raised by one, so the header and that count
                                                    // disagree.
                                                    const int p = quint8(d[12]);
                                                    putU16(d, p + 12, quint16(quint8(d[p + 12]) + 1));
                                                })
                                             << "but the header leaves room for";
    QTest::newRow("A: ID count disagrees") << false
                                           << Damage([](QByteArray &d) {
                                                  const int p = quint8(d[12]);
                                                  // A single count byte 21 past the same base is
                                                  // raised by one, so it no longer matches the ID list
                                                  // the header bounds.
                                                  d[p + 21] = char(quint8(d[p + 21]) + 1);
                                              })
                                           << "diagnosis IDs, but the header leaves room for";
    QTest::newRow("A: bitmap disagrees") << false
                                         << Damage([](QByteArray &d) { d[quint8(d[8]) + 31] = char(0x80); })
                                         << "(diagnosis bitmap byte 31): 0x80 in the image, 0x00 in a project's image";
    QTest::newRow("A: cut short") << false << Damage([](QByteArray &d) { d.chop(1); }) << "the image is cut short";
    // Keeping 20 bytes leaves too few for any image; the message must give that length.
    QTest::newRow("A: header alone") << false << Damage([](QByteArray &d) { d.truncate(20); })
                                     << "the image is cut short: 20 bytes";
    // A fully erased area and a fully zeroed one must both be recognised as holding no
    // configuration, not parsed as an image.
    QTest::newRow("A: erased area") << false << Damage([](QByteArray &d) { d = QByteArray(kDeviceAreaBytes, '\xFF'); })
                                    << "holds no configuration";
    QTest::newRow("A: zeroed area") << false << Damage([](QByteArray &d) { d = QByteArray(kDeviceAreaBytes, '\0'); })
                                    << "holds no configuration";
    // Changing one byte of the layout B parameter block breaks its checksum; the message must name
    // the checksum field.
    QTest::newRow("B: checksum") << true << Damage([](QByteArray &d) { d[16384 + 129] = char(d[16384 + 129] + 1); })
                                 << "(parameter checksum): ";
    QTest::newRow("B: too many rules in use") << true
                                              << Damage([](QByteArray &d) {
                                                     // Claims 513 rules. The checksum word at 2044 in the
                                                     // block is zeroed before summing, and the new
                                                     // checksum is then stored. That way the refusal
                                                     // comes from the count and not from a bad checksum.
                                                     putU32(d, 16384 + 72, 513);
                                                     putU32(d, 16384 + 2044, 0);
                                                     QByteArray block = d.mid(16384);
                                                     putU32(d, 16384 + 2044, layoutBChecksum(block.constData()));
                                                 })
                                              << "counts 513 rules";
    // Records are 32 bytes, so 511 * 32 + 8 = 16360 is byte 8 of record 512 (counted from 1). The
    // sample uses fewer records than that, so a nonzero byte there lies after those in use.
    QTest::newRow("B: record after those in use") << true << Damage([](QByteArray &d) { d[511 * 32 + 8] = 1; })
                                                  << "offset 16360 (rule record 512, byte 8): 0x01 in the image, 0x00 in every project's image";
}

void TestImageImport::refusals()
{
    QFETCH(bool, ethernet);
    QFETCH(Damage, damage);
    QFETCH(QString, reason);
    QByteArray image = compileSample(ethernet ? QStringLiteral("Sample Ethernet") : QStringLiteral("Sample Line"));
    QVERIFY(!image.isEmpty());
    QString error;
    // The undamaged sample must import first; this proves the refusal below comes from the damage.
    QVERIFY(importImage(image, &error));
    damage(image);
    // Cleared so the check below sees only the message of the damaged import.
    error.clear();
    QVERIFY(!importImage(image, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestImageImport::reportNamesWhatIsLost()
{
    // A disabled rule with a mnemonic, JBUS, the reserved pair: each comes
    // back as the report says.
    ImportedProject original;
    // Choice 2 of the protocol is one the image cannot keep apart; it comes back as 0, and the
    // report explains why.
    original.parameters.setChoice(Param::Ser_Prot, 2);
    original.parameters.setNumber(Param::Profi_Async_Req_Start_IN, QString::number(kReservedAsyncStartIn));
    original.parameters.setNumber(Param::Profi_Async_Req_Start_OUT, QString::number(kReservedAsyncStartOut));
    Access_Rule &r = original.rules.read[0];
    r = Access_Rule::newRule();
    r.Enable = QStringLiteral("N");
    r.Slave_ID = QStringLiteral("5");
    r.Type = QStringLiteral("Input Register");
    r.Address_Mod = QStringLiteral("300");
    r.NPoint = QStringLiteral("4");
    r.Address_Profi = QStringLiteral("0");
    r.Mnemonic = QStringLiteral("Pump 3");
    QString error;
    const std::optional<ImportedProject> imported = importImage(compileImported(original, &error), &error);
    QVERIFY2(imported, qPrintable(error));
    // The image stores no disabled state or mnemonic, so the rule returns enabled and unnamed, and
    // the report must say both.
    QCOMPARE(imported->rules.read[0].Enable, QStringLiteral("Y"));
    QCOMPARE(imported->rules.read[0].Mnemonic, QString());
    QCOMPARE(imported->parameters.choice(Param::Ser_Prot), 0);
    // The reserved IN start comes back as the text "254".
    QCOMPARE(imported->parameters.number(Param::Profi_Async_Req_Start_IN), QStringLiteral("254"));
    const QString report = importReportText(*imported, QStringLiteral("bank.bin"));
    // Each phrase must appear somewhere in the report; the order does not matter.
    for (const char *expected : {"Mnemonic is not stored", "comes back enabled", "Poll Time, Max Error, Start Bit",
                                 "\"Modbus RTU\"", "\"JBUS\" or \"Binary\"", "40718 and 58273", "low byte",
                                 "hardware without Ethernet"})
        QVERIFY2(report.contains(QLatin1String(expected)), expected);
}

void TestImageImport::reportNamesWhatTheEditorsChange()
{
    // Hand-edited values come back as they are; the report says what the
    // parameter dialog will show and save instead.
    ImportedProject original;
    // Values outside their lists come back unchanged. The report then says what the parameter
    // dialog would show and save instead.
    original.parameters.setEncoded(Param::Profi_Baud, QStringLiteral("7"));
    original.parameters.setEncoded(Param::Ser_Par, QStringLiteral("257"));
    original.parameters.setEncoded(Param::Profi_Enable_Error, QStringLiteral("5"));
    for (int i = 0; i < 70; ++i)
        original.diagnosis << QString::number(i + 1);
    QString error;
    const QByteArray image = compileImported(original, &error);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    const std::optional<ImportedProject> imported = importImage(image, &error);
    QVERIFY2(imported, qPrintable(error));
    QCOMPARE(imported->parameters.encoded(Param::Profi_Baud), QStringLiteral("7"));
    // The field holds one byte, so 257 is stored as 257 mod 256 = 1, and 1 is what is read back.
    QCOMPARE(imported->parameters.encoded(Param::Ser_Par), QStringLiteral("1")); // 257 in one byte
    QCOMPARE(imported->parameters.encoded(Param::Profi_Enable_Error), QStringLiteral("5"));
    // All 70 IDs survive the import, although the report says the dialog holds 64.
    QCOMPARE(imported->diagnosis.size(), 70);
    const QString report = importReportText(*imported, QStringLiteral("bank.bin"));
    for (const char *expected : {"PROFIBUS Baudrate 7: the parameter dialog shows and saves Auto Baudrate (10).",
                                 "PROFIBUS Enable Error/Diagnosis for Modbus Slaves 5: the parameter dialog shows the box "
                                 "cleared and saves 0.",
                                 "70 diagnosis IDs: the diagnosis dialog holds 64"})
        QVERIFY2(report.contains(QLatin1String(expected)), qPrintable(report));

    // Layout B: 0xFFFFFFFF comes back as the text that reads back to it.
    ImportedProject b;
    b.layout = ImageLayout::B;
    b.parameters.setChoice(Param::Hardware_Type, 1);
    // "-1" is stored as 0xFFFFFFFF; the check on byte 16384 + 32 sees its low byte, 0xFF. The
    // import must turn it back into "-1", the text that compiles to the same bytes.
    b.parameters.setEncoded(Param::Ser_TO, QStringLiteral("-1"));
    b.parameters.setEncoded(Param::Ser_StopBits, QStringLiteral("7"));
    const QByteArray imageB = compileImported(b, &error);
    QCOMPARE(quint8(imageB[16384 + 32]), quint8(0xFF));
    const std::optional<ImportedProject> importedB = importImage(imageB, &error);
    QVERIFY2(importedB, qPrintable(error));
    QCOMPARE(importedB->parameters.encoded(Param::Ser_TO), QStringLiteral("-1"));
    QCOMPARE(importedB->parameters.encoded(Param::Ser_StopBits), QStringLiteral("7"));
    QVERIFY2(importReportText(*importedB, QStringLiteral("x")).contains(
                 QLatin1String("Modbus Master Stop Bits 7: the parameter dialog shows and saves 1 Stop Bit (0).")),
             qPrintable(importReportText(*importedB, QStringLiteral("x"))));
}

void TestImageImport::layoutBValuesNoProjectHolds()
{
    // A record no compile can make: a poll time beyond a project's numbers
    // and a baud rate outside the list. Refused, each byte named with both values.
    LayoutBImage image;
    LayoutBRule r;
    r.function = 3;
    r.points = 2;
    r.byteCount = 4;
    // 3000000000 exceeds 2147483647, the largest value a project's number reaches. The import
    // names the nearest project value next to the image's value.
    r.pollTimeMs = 3000000000u;
    image.rules.append(r);
    image.parameters.modbusBaud = 14400;
    QString error;
    QVERIFY(!importImage(serializeImage(image), &error));
    QVERIFY2(error.contains(QLatin1String(
                 "offset 4: read rule 1: poll time (ms) 2147483647 in the nearest project, 3000000000 in the image")),
             qPrintable(error));
    // Both offsets must appear in the same error, so the import lists every byte it cannot
    // explain, not only the first.
    QVERIFY2(error.contains(QLatin1String(
                 "offset 16396: parameter Modbus baud rate: 115200 in the nearest project, 14400 in the image")),
             qPrintable(error));
}

void TestImageImport::writesProjectThroughEditors()
{
    const QByteArray image = compileSample(QStringLiteral("Sample Line"));
    QString error;
    const std::optional<ImportedProject> imported = importImage(image, &error);
    QVERIFY2(imported, qPrintable(error));
    QTemporaryDir dir;
    // The report text passed in must be written out unchanged as IMPORT.txt.
    QVERIFY(writeImportedProject(dir.path(), *imported, importReportText(*imported, QStringLiteral("bank.bin")), &error));
    const QDir d(dir.path());
    QVERIFY(QFileInfo(d.filePath("bin")).isDir());
    QFile parGen(d.filePath(parGenFileName()));
    QVERIFY(parGen.open(QIODevice::ReadOnly));
    // Each file must match what the project's own writer makes from the imported data, so the
    // editors open it as if they had saved it themselves.
    QCOMPARE(parGen.readAll(), parGenFileBytes(imported->parameters));
    QFile sdo(d.filePath(projectFileName(ProjectFile::Sdo)));
    QVERIFY(sdo.open(QIODevice::ReadOnly));
    QCOMPARE(sdo.readAll(), sdoFileBytes(imported->rules));
    QFile diagnosis(d.filePath(diagnosisFileName()));
    QVERIFY(diagnosis.open(QIODevice::ReadOnly));
    QCOMPARE(diagnosis.readAll(), diagnosisXml(imported->diagnosis));
    QFile report(d.filePath("IMPORT.txt"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(report.readAll()), importReportText(*imported, QStringLiteral("bank.bin")));
}

QTEST_GUILESS_MAIN(TestImageImport)
#include "tst_image_import.moc"
