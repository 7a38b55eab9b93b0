// sintaro-cli compare and import as child processes: a table of one-field
// changes to a sample project, each named exactly, and an unchanged
// project equal to its image. Every expected line is worked out by hand
// from the sample projects' files.
#include "TestSupport.h"

#include "access_rules/AccessRules.h"
#include "diagnosis/DiagnosisList.h"
#include "image/USaveBincc.h"
#include "parameters/ParGen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace sintaro;

namespace {

// The three parts of a project that applyEdit loads, hands to an Edit and saves again: parameters
// from ParGen, the read and write rule tables from the sdo file, and the diagnosis ID list. The
// rule tables start from emptyAccessRuleTables() so that loadSdoFile has tables to fill in place.
struct Project {
    ParameterSet parameters;
    AccessRuleTables rules = emptyAccessRuleTables();
    QStringList diagnosis;
};

using Edit = std::function<void(Project &)>;

// Builds an Edit that sets one parameter from text and picks the setter by the parameter's
// encoding. A Choice takes text.toInt(), so "4" becomes choice 4 and text that is not a number
// becomes 0. A Flag is on only for exactly "1". A Number keeps the text as given.
Edit param(Param id, const QString &text)
{
    // id and text are captured by value because the Edit is stored in a test data row and runs
    // after this call has returned.
    return [id, text](Project &p) {
        // The switch lists three encodings; a parameter whose encoding is none of them is left as
        // loaded.
        switch (parameterInfo(id).encoding) {
        case Encoding::Choice: p.parameters.setChoice(id, text.toInt()); break;
        case Encoding::Flag: p.parameters.setFlag(id, text == QLatin1String("1")); break;
        case Encoding::Number: p.parameters.setNumber(id, text); break;
        }
    };
}

// Builds an Edit that writes text into one field of one rule. row counts from 1, as the expected
// lines do ("read rule 2"), so rule(true, 2, RuleField::Type, ...) changes p.rules.read[1]. A read
// of false picks the write table. row must be at least 1 and within the table loaded from the
// sample.
Edit rule(bool read, int row, RuleField field, const QString &text)
{
    // The conditional expression yields a reference to either table, so one indexing step serves
    // both; field(field) is assigned in place.
    return [=](Project &p) { (read ? p.rules.read : p.rules.write)[row - 1].field(field) = text; };
}

// SINTARO_SOURCE_DIR is a string literal macro joined to the folder text at compile time. name is
// appended as it is, so "Sample Line" keeps its space.
QString sample(const QString &name)
{
    return QStringLiteral(SINTARO_SOURCE_DIR "/resources/sample_projects/") + name;
}

// A copy of a sample project in `dir`, its image in `dir`/device.bin.
bool prepare(const QString &sampleName, const QString &dir)
{
    // Only plain files are copied (QDir::Files), not subfolders. QFile::copy does not overwrite an
    // existing file, so the target folder must not already hold files of the same names; each
    // caller passes a fresh QTemporaryDir.
    for (const QString &f : QDir(sample(sampleName)).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(sample(sampleName)).filePath(f), QDir(dir).filePath(f)))
            return false;
    }
    QString error;
    // The compile runs on the copy, not on the sample in the source tree, so later edits and the
    // image both live in the temporary folder. The error text is not reported; a failure shows
    // only as false.
    const QByteArray image = compileProjectImage(dir, nullptr, &error);
    QFile out(QDir(dir).filePath("device.bin"));
    // The && chain stops at the first failure: an empty image is refused before the file is
    // opened, and a short write counts as a failure.
    return !image.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(image) == image.size();
}

// Loads the three project files from dir, lets edit change them in memory, then saves all three
// back, so one Edit may touch parameters, rules or diagnosis IDs. Returns false on the first load
// or save that fails; a failed save leaves the files after it unwritten.
bool applyEdit(const QString &dir, const Edit &edit)
{
    QString error;
    const QDir d(dir);
    Project p;
    // Both loads run before the check below, so if both fail, error holds the second message; it
    // is not reported either way.
    std::optional<ParameterSet> set = loadParGen(d.filePath(parGenFileName()), &error);
    std::optional<QStringList> ids = loadDiagnosisFile(d.filePath(diagnosisFileName()), &error);
    // loadSdoFile reports through its bool result and fills p.rules in place, unlike the two
    // loaders above, which return optionals.
    if (!set || !ids || !loadSdoFile(d.filePath(projectFileName(ProjectFile::Sdo)), p.rules, &error))
        return false;
    p.parameters = *set;
    p.diagnosis = *ids;
    // Edits index the loaded lists directly, so p.diagnosis[1] needs at least two IDs; the samples
    // hold two, as the expected line "diagnosis IDs: 3 in the project, 2 in the image" shows.
    edit(p);
    // All three files are rewritten even when only one part changed. oneFieldChanged expects
    // exactly one difference, so saving an untouched part must leave what compiles from it
    // unchanged.
    return saveParGen(d.filePath(parGenFileName()), p.parameters, &error)
           && saveSdoFile(d.filePath(projectFileName(ProjectFile::Sdo)), p.rules, &error)
           && saveDiagnosisFile(d.filePath(diagnosisFileName()), p.diagnosis, &error);
}

} // namespace

// Registers the std::function type with Qt's meta-type system so that it can be a QTest data
// column (addColumn<Edit>) and be read back with QFETCH.
Q_DECLARE_METATYPE(Edit)

class TestImageCompare : public QObject {
    Q_OBJECT

private slots:
    // QTest runs each slot that has a _data partner once for every row the partner adds; the slot
    // reads the row's columns with QFETCH.
    void unchangedIsEqual_data();
    void unchangedIsEqual();
    void oneFieldChanged_data();
    void oneFieldChanged();
    void json();
    void unreadable();
    void largerThanAnyImage_data();
    void largerThanAnyImage();
    void byteListingCapped();
    void importThenCompare();
    void importRefusesFolderInUse();
    void compareNeedsAProject();
    void importUnderFileSizeLimitLeavesNothing();
    void importOutputResolvedOnce();
    void handEditedRoundTrip_data();
    void handEditedRoundTrip();
};

// One row for each sample project: Sample Line for hardware without Ethernet and Sample Ethernet
// for hardware with it, as the row groups of oneFieldChanged_data name them.
void TestImageCompare::unchangedIsEqual_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("line") << "Sample Line";
    QTest::newRow("ethernet") << "Sample Ethernet";
}

// A freshly compiled image, compared with the project it came from, must give exit code 0 and
// exactly the equality line on standard output.
void TestImageCompare::unchangedIsEqual()
{
    QFETCH(QString, sample);
    QTemporaryDir dir;
    QVERIFY(prepare(sample, dir.path()));
    const testsupport::CliRun r = testsupport::runCli({"compare", dir.path(), dir.filePath("device.bin")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out, QByteArray("The project and the image are equal.\n"));
    // A device's area: the image and what an earlier write left behind.
    QFile f(dir.filePath("device.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray area = f.readAll();
    f.close();
    // 18432 bytes is the size of the largest image (see largerThanAnyImage), so an image of that
    // size already fills its area and this part is skipped. A smaller image, such as Sample Line's
    // 111 bytes, gets 16384 - 111 = 16273 bytes of 0x33 to make a file of 16384 bytes.
    if (area.size() != 18432) {
        area.append(QByteArray(16384 - area.size(), '\x33'));
        QFile a(dir.filePath("area.bin"));
        QVERIFY(a.open(QIODevice::WriteOnly));
        a.write(area);
        a.close();
        // A file of exactly 16384 bytes that starts with the image compares equal by exit code.
        // This differs from the 1111-byte file of byteListingCapped, whose tail is listed as
        // differing bytes.
        QCOMPARE(testsupport::runCli({"compare", dir.path(), dir.filePath("area.bin")}).exitCode, 0);
    }
}

// Each row names a sample, one Edit made after the image was compiled, and the single line that
// compare must print. The line gives the project's value first and the image's second, so the
// image side shows the sample's value from before the edit.
void TestImageCompare::oneFieldChanged_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("line");
    const QString a = QStringLiteral("Sample Line");
    const QString b = QStringLiteral("Sample Ethernet");
    using P = Param;
    using F = RuleField;

    // Hardware without Ethernet: every parameter of the section.
    QTest::newRow("A baud") << a << param(P::Ser_Baud, "4") << "parameter Modbus baud rate: 19200 in the project, 115200 in the image";
    // Choices are printed by name, not by number: parity 1 appears as even, against the sample's
    // none.
    QTest::newRow("A parity") << a << param(P::Ser_Par, "1") << "parameter parity: even in the project, none in the image";
    QTest::newRow("A time-out") << a << param(P::Ser_TO, "1500") << "parameter Modbus time-out (ms): 1500 in the project, 1000 in the image";
    QTest::newRow("A delay") << a << param(P::Ser_CD, "250") << "parameter delay between requests (ms): 250 in the project, 100 in the image";
    QTest::newRow("A serial") << a << param(P::Ser_Type, "1") << "parameter serial interface: RS485 in the project, RS232 in the image";
    QTest::newRow("A protocol") << a << param(P::Ser_Prot, "4") << "parameter framing: ASCII in the project, RTU in the image";
    QTest::newRow("A profibus id") << a << param(P::Profi_ID, "7") << "parameter PROFIBUS ID device: 7 in the project, 1 in the image";
    QTest::newRow("A bytes in") << a << param(P::Profi_NB_IN, "40") << "parameter PROFIBUS bytes in: 40 in the project, 32 in the image";
    QTest::newRow("A bytes out") << a << param(P::Profi_NB_OUT, "20") << "parameter PROFIBUS bytes out: 20 in the project, 16 in the image";
    QTest::newRow("A write type") << a << param(P::Ser_Write_Mode, "1") << "parameter write type: cyclic in the project, on change in the image";
    // This row turns off a flag the sample has on; param writes false for any text other than "1".
    QTest::newRow("A error") << a << param(P::Profi_Enable_Error, "0") << "parameter error/diagnosis for Modbus slaves: off in the project, on in the image";
    QTest::newRow("A errors") << a << param(P::Profi_Num_Cont_Err, "5") << "parameter continuous errors: 5 in the project, 3 in the image";
    QTest::newRow("A diagnosis") << a << param(P::Profi_Enable_Diagnosis, "1") << "parameter PROFIBUS diagnosis: on in the project, off in the image";
    QTest::newRow("A cancel") << a << param(P::Profi_Enable_Cancel_Data, "1") << "parameter cancel data: on in the project, off in the image";
    QTest::newRow("A zero") << a << param(P::Profi_Diagnosis_Zero, "1") << "parameter diagnosis to zero: on in the project, off in the image";
    QTest::newRow("A stop bits") << a << param(P::Ser_StopBits, "1") << "parameter stop bits: 2 in the project, 1 in the image";
    QTest::newRow("A async") << a << param(P::Profi_Enable_Async_Mod_Req, "1") << "parameter asynchronous request: on in the project, off in the image";
    QTest::newRow("A async in") << a << param(P::Profi_Async_Req_Start_IN, "5") << "parameter asynchronous start byte in: 5 in the project, 0 in the image";
    QTest::newRow("A async out") << a << param(P::Profi_Async_Req_Start_OUT, "6") << "parameter asynchronous start byte out: 6 in the project, 0 in the image";
    QTest::newRow("A delete") << a << param(P::Del_Modbus_on_PROFI_error, "1") << "parameter delete Modbus data on PROFIBUS error: on in the project, off in the image";
    QTest::newRow("A active") << a << param(P::Ser_Enable_Modbus_PROFIBUS_Active, "1") << "parameter Modbus only while PROFIBUS is active: on in the project, off in the image";
    QTest::newRow("A copy") << a << param(P::Profi_Diagnosis_Copy_Array, "1") << "parameter copy diagnosis into data: on in the project, off in the image";
    QTest::newRow("A copy position") << a << param(P::Profi_Diagnosis_Copy_Array_Position, "30") << "parameter copy diagnosis position: 30 in the project, 24 in the image";
    // Every field of a read and of a write rule.
    QTest::newRow("A read slave") << a << rule(true, 1, F::Slave_ID, "5") << "read rule 1 (Tank levels): slave ID 5 in the project, 1 in the image";
    // Layout A names a read rule's type in words ("coil status"). The B rows name the Modbus
    // function number instead; compare with "B read type".
    QTest::newRow("A read type") << a << rule(true, 2, F::Type, "Coil Status") << "read rule 2 (Valve limit switches): type coil status in the project, input status in the image";
    QTest::newRow("A read address") << a << rule(true, 1, F::Address_Mod, "10") << "read rule 1 (Tank levels): Modbus address 10 in the project, 0 in the image";
    QTest::newRow("A read points") << a << rule(true, 1, F::NPoint, "9") << "read rule 1 (Tank levels): points 9 in the project, 8 in the image";
    QTest::newRow("A read position") << a << rule(true, 1, F::Address_Profi, "2") << "read rule 1 (Tank levels): position 2 in the project, 0 in the image";
    QTest::newRow("A read swap") << a << rule(true, 1, F::Swap, "Y") << "read rule 1 (Tank levels): swap on in the project, off in the image";
    QTest::newRow("A write slave") << a << rule(false, 2, F::Slave_ID, "3") << "write rule 2 (Pump commands): slave ID 3 in the project, 2 in the image";
    QTest::newRow("A write address") << a << rule(false, 1, F::Address_Mod, "101") << "write rule 1 (Set points): Modbus address 101 in the project, 100 in the image";
    QTest::newRow("A write points") << a << rule(false, 2, F::NPoint, "9") << "write rule 2 (Pump commands): points 9 in the project, 8 in the image";
    QTest::newRow("A write position") << a << rule(false, 2, F::Address_Profi, "9") << "write rule 2 (Pump commands): position 9 in the project, 8 in the image";
    QTest::newRow("A write type") << a << rule(false, 2, F::Type, "Holding Register") << "write rule 2 (Pump commands): type holding register in the project, coil status in the image";
    QTest::newRow("A write swap") << a << rule(false, 1, F::Swap, "Y") << "write rule 1 (Set points): swap on in the project, off in the image";
    // Copying read rule 1 into the third slot adds a rule. The difference is reported as a count,
    // not as the new rule's fields. Index 2 must exist in the loaded table.
    QTest::newRow("A one rule more") << a << Edit([](Project &p) { p.rules.read[2] = p.rules.read[0]; }) << "read rules: 3 in the project, 2 in the image";
    // Replacing write rule 2 with Access_Rule::newRule() lowers the write count from 2 to 1, so a
    // rule as newRule() makes it is not counted.
    QTest::newRow("A one rule fewer") << a << Edit([](Project &p) { p.rules.write[1] = Access_Rule::newRule(); }) << "write rules: 1 in the project, 2 in the image";
    // IDs are numbered from 1 in the line, so p.diagnosis[1] is "diagnosis ID 2", whose value in
    // the sample is 2.
    QTest::newRow("A diagnosis ID") << a << Edit([](Project &p) { p.diagnosis[1] = "9"; }) << "diagnosis ID 2: 9 in the project, 2 in the image";
    QTest::newRow("A diagnosis IDs") << a << Edit([](Project &p) { p.diagnosis << "9"; }) << "diagnosis IDs: 3 in the project, 2 in the image";

    // Hardware with Ethernet.
    QTest::newRow("B baud") << b << param(P::Ser_Baud, "4") << "parameter Modbus baud rate: 19200 in the project, 115200 in the image";
    QTest::newRow("B parity") << b << param(P::Ser_Par, "1") << "parameter parity: even in the project, none in the image";
    QTest::newRow("B stop bits") << b << param(P::Ser_StopBits, "1") << "parameter stop bits: 2 in the project, 1 in the image";
    // 70000 does not fit in 16 bits. Layout B stores the time-out in four bytes (see the
    // parameterMappings row "Ser_TO 70000": 70 11 01 00), so the full number comes back from the
    // image.
    QTest::newRow("B time-out") << b << param(P::Ser_TO, "70000") << "parameter Modbus time-out (ms): 70000 in the project, 1000 in the image";
    QTest::newRow("B delay") << b << param(P::Ser_CD, "250") << "parameter delay between requests (ms): 250 in the project, 100 in the image";
    // Only the last part of the address is set, and the line prints the whole dotted address on
    // both sides.
    QTest::newRow("B ip") << b << param(P::Ethernet_IP4, "20") << "parameter IP address: 192.168.0.20 in the project, 192.168.0.10 in the image";
    QTest::newRow("B mask") << b << param(P::Ethernet_SM4, "128") << "parameter subnet mask: 255.255.255.128 in the project, 255.255.255.0 in the image";
    QTest::newRow("B gateway") << b << param(P::Ethernet_GAT4, "254") << "parameter gateway: 192.168.0.254 in the project, 192.168.0.1 in the image";
    QTest::newRow("B gateway used") << b << param(P::Ethernet_EN_GAT, "1") << "parameter default gateway used: on in the project, off in the image";
    QTest::newRow("B active") << b << param(P::Ser_Enable_Modbus_PROFIBUS_Active, "1") << "parameter Modbus only while PROFIBUS is active: on in the project, off in the image";
    QTest::newRow("B async") << b << param(P::Profi_Enable_Async_Mod_Req, "1") << "parameter asynchronous request: on in the project, off in the image";
    // With the sample's value the image reports no state address. The value 40 puts the state at
    // byte 40, and each side of the line is worded to match.
    QTest::newRow("B state address") << b << param(P::Profi_Enable_Error_Address, "40") << "parameter state of the Modbus requests: at byte 40 in the project, not reported in the image";
    QTest::newRow("B serial") << b << param(P::Ser_Type, "1") << "parameter serial interface: RS485 in the project, RS232 in the image";
    QTest::newRow("B bytes out") << b << param(P::Profi_NB_OUT, "20") << "parameter PROFIBUS bytes out: 20 in the project, 16 in the image";
    QTest::newRow("B bytes in") << b << param(P::Profi_NB_IN, "40") << "parameter PROFIBUS bytes in: 40 in the project, 32 in the image";
    QTest::newRow("B profibus id") << b << param(P::Profi_ID, "7") << "parameter PROFIBUS ID device: 7 in the project, 1 in the image";
    // 300 and 301 need more than 8 bits. Layout B keeps these start bytes in four-byte fields (see
    // parameterMappings, offsets 592 and 596).
    QTest::newRow("B async in") << b << param(P::Profi_Async_Req_Start_IN, "300") << "parameter asynchronous start byte in: 300 in the project, 0 in the image";
    QTest::newRow("B async out") << b << param(P::Profi_Async_Req_Start_OUT, "301") << "parameter asynchronous start byte out: 301 in the project, 0 in the image";
    QTest::newRow("B read slave") << b << rule(true, 1, F::Slave_ID, "5") << "read rule 1 (Tank levels): slave ID 5 in the project, 1 in the image";
    // Layout B reports a read rule's type as its Modbus function: Input Register gives 4, where
    // the sample's rule gives 3.
    QTest::newRow("B read type") << b << rule(true, 1, F::Type, "Input Register") << "read rule 1 (Tank levels): Modbus function 4 in the project, 3 in the image";
    QTest::newRow("B read address") << b << rule(true, 2, F::Address_Mod, "7") << "read rule 2 (Valve limit switches): Modbus address 7 in the project, 0 in the image";
    QTest::newRow("B read points") << b << rule(true, 2, F::NPoint, "15") << "read rule 2 (Valve limit switches): points 15 in the project, 16 in the image";
    QTest::newRow("B read poll time") << b << rule(true, 1, F::PollTime, "2000") << "read rule 1 (Tank levels): poll time (ms) 2000 in the project, 1000 in the image";
    QTest::newRow("B read max error") << b << rule(true, 1, F::MaxError, "4") << "read rule 1 (Tank levels): max error 4 in the project, 0 in the image";
    QTest::newRow("B read position") << b << rule(true, 1, F::Address_Profi, "300") << "read rule 1 (Tank levels): position 300 in the project, 0 in the image";
    QTest::newRow("B read start bit") << b << rule(true, 2, F::Bit, "3") << "read rule 2 (Valve limit switches): start bit 3 in the project, 0 in the image";
    QTest::newRow("B read swap") << b << rule(true, 1, F::Swap, "Y") << "read rule 1 (Tank levels): swap on in the project, off in the image";
    // For a write rule the function depends on the type and the point count: Coil Status here
    // gives 15, against the sample's 16. See forceF15F16.
    QTest::newRow("B write type") << b << rule(false, 1, F::Type, "Coil Status") << "write rule 1 (Set points): Modbus function 15 in the project, 16 in the image";
    QTest::newRow("B write on change") << b << rule(false, 1, F::OnChange, "N") << "write rule 1 (Set points): on change off in the project, on in the image";
    QTest::newRow("B write poll time") << b << rule(false, 2, F::PollTime, "500") << "write rule 2 (Pump commands): poll time (ms) 500 in the project, 0 in the image";
    // Layout B packs only enabled rules, so disabling read rule 2 shows as a count of 1 against 2
    // rather than as a changed field.
    QTest::newRow("B disabled rule") << b << rule(true, 2, F::Enable, "N") << "read rules: 1 in the project, 2 in the image";
    QTest::newRow("B one rule more") << b << Edit([](Project &p) { p.rules.write[2] = p.rules.write[0]; }) << "write rules: 3 in the project, 2 in the image";
}

// Exit code 1 marks a difference. Standard output must be exactly the row's line and a newline, so
// any second reported difference fails the row.
void TestImageCompare::oneFieldChanged()
{
    QFETCH(QString, sample);
    QFETCH(Edit, edit);
    QFETCH(QString, line);
    QTemporaryDir dir;
    QVERIFY(prepare(sample, dir.path()));
    QVERIFY(applyEdit(dir.path(), edit));
    const testsupport::CliRun r = testsupport::runCli({"compare", dir.path(), dir.filePath("device.bin")});
    QCOMPARE(QString::fromUtf8(r.out), line + QLatin1Char('\n'));
    QCOMPARE(r.exitCode, 1);
}

// The --json form of a one-field difference: baud choice 3 appears as "9600", against the image's
// "115200".
void TestImageCompare::json()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    QVERIFY(applyEdit(dir.path(), param(Param::Ser_Baud, "3")));
    const testsupport::CliRun r = testsupport::runCli({"compare", dir.path(), dir.filePath("device.bin"), "--json"});
    QCOMPARE(r.exitCode, 1);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    // toBool(true) makes a missing "equal" key read as true, so the check fails unless the key is
    // present and false.
    QCOMPARE(o.value("equal").toBool(true), false);
    const QJsonArray list = o.value("differences").toArray();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].toObject().value("field").toString(), QStringLiteral("parameter Modbus baud rate"));
    QCOMPARE(list[0].toObject().value("project").toString(), QStringLiteral("9600"));
    QCOMPARE(list[0].toObject().value("image").toString(), QStringLiteral("115200"));
}

// Three cases in which compare cannot proceed, each with exit code 2: 16384 bytes of 0xFF,
// reported as holding no configuration; a project folder that does not exist; and an image file
// that does not exist.
void TestImageCompare::unreadable()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    QFile f(dir.filePath("erased.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(16384, '\xFF'));
    f.close();
    testsupport::CliRun r = testsupport::runCli({"compare", dir.path(), dir.filePath("erased.bin")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("holds no configuration"), r.err.constData());
    r = testsupport::runCli({"compare", dir.filePath("missing"), dir.filePath("device.bin")});
    QCOMPARE(r.exitCode, 2);
    r = testsupport::runCli({"compare", dir.path(), dir.filePath("missing.bin")});
    QCOMPARE(r.exitCode, 2);
}

// A file larger than the largest image (18432 bytes, layout B) is no
// image: refused before a byte is compared, with the size found.
void TestImageCompare::largerThanAnyImage_data()
{
    // PROJECT and FILE are replaced inside each argument in largerThanAnyImage, so "PROJECT/found"
    // becomes a path inside the temporary folder.
    QTest::addColumn<QStringList>("arguments"); // PROJECT and FILE stand for the paths
    QTest::addColumn<QByteArray>("prefix");
    QTest::newRow("compare") << QStringList{"compare", "PROJECT", "FILE"} << QByteArray("sintaro-cli compare: ");
    QTest::newRow("compare --json") << QStringList{"compare", "PROJECT", "FILE", "--json"}
                                    << QByteArray("sintaro-cli compare: ");
    QTest::newRow("import") << QStringList{"import", "FILE", "--output", "PROJECT/found"}
                            << QByteArray("sintaro-cli import: ");
}

// Two oversize files: 18433 bytes, one more than the largest image, and 1 << 20 = 1048576 bytes.
// Each must give exit code 2 and nothing on standard output. The message must start with the
// command's prefix and end with the file's exact size.
void TestImageCompare::largerThanAnyImage()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, prefix);
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    for (const int size : {18433, 1 << 20}) {
        QByteArray bytes(size, '\0');
        for (int i = 0; i < size; ++i)
            bytes[i] = char((quint32(i) * 7919u) >> 3);
        testsupport::writeAll(dir.filePath("random.bin"), bytes);
        QStringList args = arguments;
        for (QString &a : args)
            a.replace(QStringLiteral("PROJECT"), dir.path()).replace(QStringLiteral("FILE"), dir.filePath("random.bin"));
        const testsupport::CliRun r = testsupport::runCli(args);
        QCOMPARE(r.exitCode, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.startsWith(prefix), r.err.constData());
        QVERIFY2(r.err.endsWith(": not a configuration image: " + QByteArray::number(size)
                                + " bytes, more than the 18432 bytes of the largest image\n"),
                 r.err.constData());
        // The import row must not have created its output folder; for the compare rows the check
        // holds trivially.
        QVERIFY(!QFileInfo::exists(dir.filePath("found")));
    }
}

// The listing of bytes outside the named fields stops after 256 and
// counts the rest: the 111-byte image of Sample Line followed by 1000
// bytes of 0x55 lists bytes 111 to 366 and 744 more.
void TestImageCompare::byteListingCapped()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    const QByteArray image = testsupport::readAll(dir.filePath("device.bin"));
    // The expected numbers below depend on this size: 111 + 1000 = 1111 bytes in the file.
    QCOMPARE(image.size(), 111);
    testsupport::writeAll(dir.filePath("longer.bin"), image + QByteArray(1000, '\x55'));
    const testsupport::CliRun r = testsupport::runCli({"compare", dir.path(), dir.filePath("longer.bin")});
    QCOMPARE(r.exitCode, 1);
    QByteArray expected = "The image does not read as an image of hardware without Ethernet (the file holds 1111 "
                          "bytes, but the image it starts with is 111 bytes long); byte by byte:\n";
    // Bytes 111 to 366 make 366 - 111 + 1 = 256 lines, the cap. The remaining 1000 - 256 = 744
    // bytes are counted in one line.
    for (int byte = 111; byte <= 366; ++byte)
        expected += "byte " + QByteArray::number(byte) + ": none in the project's image, 0x55 in the image\n";
    expected += "... and 744 more bytes differ\n";
    QCOMPARE(r.out, expected);
}

// Import turns an image back into a project folder, and comparing that folder with the same image
// must give exit code 0. The JSON names the folder by its last part only and the layout as "A",
// with at least one note.
void TestImageCompare::importThenCompare()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    const QString project = dir.filePath("Found converter");
    testsupport::CliRun r = testsupport::runCli({"import", dir.filePath("device.bin"), "--output", project, "--json"});
    QCOMPARE(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(o.value("project").toString(), QStringLiteral("Found converter"));
    QCOMPARE(o.value("layout").toString(), QStringLiteral("A"));
    QVERIFY(!o.value("notes").toArray().isEmpty());
    // "bin" is checked by existence only; it may be a file or a folder.
    for (const char *file : {"ParGen.xml", "sdo.xml", "diagnosis.xml", "IMPORT.txt", "bin"})
        QVERIFY2(QFileInfo::exists(QDir(project).filePath(file)), file);
    r = testsupport::runCli({"compare", project, dir.filePath("device.bin")});
    QCOMPARE(r.exitCode, 0);
}

// Import into a folder that already holds files gives exit code 2 and leaves ParGen.xml byte for
// byte as it was.
void TestImageCompare::importRefusesFolderInUse()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    // The sample's own folder is not empty: nothing in it may be replaced.
    const QByteArray before = [&] {
        QFile f(dir.filePath("ParGen.xml"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    testsupport::CliRun r = testsupport::runCli({"import", dir.filePath("device.bin"), "--output", dir.path()});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("is not empty"), r.err.constData());
    QFile f(dir.filePath("ParGen.xml"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    // A damaged image is refused with its reason, and no folder is made.
    QFile bad(dir.filePath("cut.bin"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Only four bytes, far fewer than any image. Import reports the image as cut short, with exit
    // code 1, and does not create the output folder.
    bad.write(QByteArray::fromHex("10000000"));
    bad.close();
    r = testsupport::runCli({"import", dir.filePath("cut.bin"), "--output", dir.filePath("new")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("cut short"), r.err.constData());
    QVERIFY(!QFileInfo::exists(dir.filePath("new")));
}

// An empty folder holds none of the project files, so compare stops with exit code 2 before
// printing anything.
void TestImageCompare::compareNeedsAProject()
{
    // As for the compile: a folder without any project file is no project.
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    QTemporaryDir empty;
    const testsupport::CliRun r = testsupport::runCli({"compare", empty.path(), dir.filePath("device.bin")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("not a project folder"), r.err.constData());
    QVERIFY(r.out.isEmpty());
}

// Import under a file-size limit must fail and leave nothing: exit code 2, the system's "File too
// large" message, no output folder and no other entry with "Found" in its name. A retry without
// the limit must then succeed.
void TestImageCompare::importUnderFileSizeLimitLeavesNothing()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    const QString out = dir.filePath("Found");
    // A file-size limit of one 512-byte block, the signal it raises
    // ignored: the write of ParGen.xml fails part-way.
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    // With sh -c, the argument after the script becomes $0 and the rest become $@, so exec "$0"
    // "$@" runs sintaro-cli with the import arguments in place of the shell, and the exit code
    // seen is the CLI's. ulimit -f counts 512-byte blocks. Ignoring SIGXFSZ makes the oversize
    // write fail with an error instead of ending the process.
    p.setArguments({QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\""),
                    testsupport::binPath(QStringLiteral("sintaro-cli")), QStringLiteral("import"), dir.filePath("device.bin"),
                    QStringLiteral("--output"), out});
    p.start();
    QVERIFY(p.waitForFinished(30000));
    const QByteArray err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 2);
    QVERIFY2(err.contains("File too large"), err.constData());
    // No name containing ".import-" may appear in the message.
    QVERIFY2(!err.contains(".import-"), err.constData());
    QVERIFY(!QFileInfo::exists(out));
    // Nothing beside it either: no half-written folder of any name.
    const QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : left)
        QVERIFY2(!name.contains(QLatin1String("Found")), qPrintable(name));
    // A retry without the limit is not refused.
    const testsupport::CliRun r = testsupport::runCli({"import", dir.filePath("device.bin"), "--output", out});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(QFileInfo::exists(QDir(out).filePath("ParGen.xml")));
}

// The output path is resolved once, by the file system. "link/../zz" follows the link to
// elsewhere/sub, so ".." is elsewhere and the project lands in elsewhere/zz, not in dir/zz as a
// purely textual resolution would give.
void TestImageCompare::importOutputResolvedOnce()
{
    QTemporaryDir dir;
    QVERIFY(prepare(QStringLiteral("Sample Line"), dir.path()));
    const QDir d(dir.path());
    QVERIFY(d.mkpath("elsewhere/sub"));
    QVERIFY(QFile::link(d.filePath("elsewhere/sub"), d.filePath("link")));
    // "link/.." is the folder above the link's target, as the system goes.
    testsupport::CliRun r = testsupport::runCli({"import", d.filePath("device.bin"), "--output", d.filePath("link/../zz")});
    QCOMPARE(r.exitCode, 0);
    for (const char *file : {"ParGen.xml", "sdo.xml", "diagnosis.xml", "IMPORT.txt", "bin"})
        QVERIFY2(QFileInfo::exists(d.filePath(QStringLiteral("elsewhere/zz/") + file)), file);
    QVERIFY(!QFileInfo::exists(d.filePath("zz")));
    // canonicalPath resolves every link, including any in the temporary folder's own path, so the
    // text matches what the CLI prints.
    QVERIFY2(r.out.contains(QDir(d.filePath("elsewhere/zz")).canonicalPath().toUtf8()), r.out.constData());
    // A folder that does not exist is not made on the way.
    r = testsupport::runCli({"import", d.filePath("device.bin"), "--output", d.filePath("missing/../dd")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!QFileInfo::exists(d.filePath("missing")));
    QVERIFY(!QFileInfo::exists(d.filePath("dd")));
}

// The edits set raw encoded values. For A these are a PROFIBUS baud of 3, parity 257, write mode
// 9, error flag 5 and time-out -5. For B they are stop bits 7, baud 12, time-out -1, the lowest
// 32-bit integer for bytes in, and an error address of -1. The area column pads the image with
// 0x77 to 16384 bytes before import.
void TestImageCompare::handEditedRoundTrip_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<bool>("area");
    const Edit a = [](Project &p) {
        p.parameters.setEncoded(Param::Profi_Baud, "3");
        p.parameters.setEncoded(Param::Ser_Par, "257");
        p.parameters.setEncoded(Param::Ser_Write_Mode, "9");
        p.parameters.setEncoded(Param::Profi_Enable_Error, "5");
        p.parameters.setEncoded(Param::Ser_TO, "-5");
    };
    const Edit b = [](Project &p) {
        p.parameters.setEncoded(Param::Ser_StopBits, "7");
        p.parameters.setEncoded(Param::Ser_Baud, "12");
        p.parameters.setEncoded(Param::Ser_TO, "-1");
        p.parameters.setEncoded(Param::Profi_NB_IN, "-2147483648");
        p.parameters.setFlag(Param::Profi_Enable_Error, true);
        p.parameters.setFlag(Param::Profi_Enable_Diagnosis, false);
        p.parameters.setEncoded(Param::Profi_Enable_Error_Address, "-1");
    };
    QTest::newRow("A") << "Sample Line" << a << false;
    QTest::newRow("A in a device area") << "Sample Line" << a << true;
    QTest::newRow("B") << "Sample Ethernet" << b << false;
}

// Each row compiles a hand-edited project, imports the image and compares the imported project
// with that image. Every value must come back, so that the comparison prints the equality line.
void TestImageCompare::handEditedRoundTrip()
{
    QFETCH(QString, sample);
    QFETCH(Edit, edit);
    QFETCH(bool, area);
    QTemporaryDir dir;
    QVERIFY(prepare(sample, dir.path()));
    QVERIFY(applyEdit(dir.path(), edit));
    // A hand-made list of 70 diagnosis IDs, more than the editor's 64 rows.
    if (!sample.endsWith(QLatin1String("Ethernet"))) {
        QByteArray ids = "<Modbus_IDs>";
        for (int i = 0; i < 70; ++i)
            ids += "<ID>" + QByteArray::number(200 - i) + "</ID>";
        ids += "</Modbus_IDs>";
        // d is closed when the if block ends, so the file is complete before the compile below
        // reads it.
        QFile d(dir.filePath("diagnosis.xml"));
        QVERIFY(d.open(QIODevice::WriteOnly));
        d.write(ids);
    }
    QString error;
    QByteArray image = compileProjectImage(dir.path(), nullptr, &error);
    // 81 bytes is layout A's size with parameters and no rules or IDs, so an image of more than 70
    // + 81 = 151 bytes shows that the 70 IDs were included.
    QVERIFY(sample.endsWith(QLatin1String("Ethernet")) || image.size() > 70 + 81);
    QVERIFY2(!image.isEmpty(), qPrintable(error));
    if (area)
        image.append(QByteArray(16384 - image.size(), '\x77'));
    QFile f(dir.filePath("device.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(image);
    f.close();
    const QString project = dir.filePath("Imported");
    testsupport::CliRun r = testsupport::runCli({"import", dir.filePath("device.bin"), "--output", project});
    QCOMPARE(r.exitCode, 0);
    r = testsupport::runCli({"compare", project, dir.filePath("device.bin")});
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("The project and the image are equal.\n"));
    QCOMPARE(r.exitCode, 0);
}

QTEST_GUILESS_MAIN(TestImageCompare)
#include "tst_image_compare.moc"
