// The update engine: the serial updater's command line and the Ethernet
// update job file, against texts worked out by hand.
#include "common/platform/ParameterText.h"
#include "update/EthernetUpdateFile.h"
#include "update/UpdateCommandLine.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace sintaro;

namespace {

// Option 0, read-back on, for the device 192.168.2.205, firmware folder
// /opt/sintaro/MASTER and project folder "/opt/sintaro/PROJECTS/R&D Plant".
const QByteArray kOption0ReadBack =
    "<Ethernet_Update>"
    "<Version>1000</Version>"
    "<Title>Nexaro - CF40920 Ethernet Update</Title>"
    "<IP_Address_Dev>192.168.2.205</IP_Address_Dev>"
    "<Application_Port>10000</Application_Port>"
    "<Boot_Port>2008</Boot_Port>"
    "<Boot_Port_Sec>2007</Boot_Port_Sec>"
    "<Address_Protection>0x78000</Address_Protection>"
    "<Protections><Protection>0x40920E01</Protection></Protections>"
    "<Operations>"
    "<Operation>"
    "<Ope_Protection_Enabled/>"
    "<Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before>"
    "<Ope_IP_Address/>"
    "<Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec>"
    "<Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>/opt/sintaro/MASTER/Sim40920K.sim</Ope_FileName>"
    "<Ope_Start_Address>0x8000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type>"
    "<Ope_Bank_Type>1</Ope_Bank_Type>"
    "<Ope_Read_Back>1</Ope_Read_Back>"
    "<Ope_Write_CSS>1</Ope_Write_CSS>"
    "<Ope_Address_CSS>0x78100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS>"
    "<Ope_GoToApp_After>0</Ope_GoToApp_After>"
    "</Operation>"
    "<Operation>"
    "<Ope_Protection_Enabled/>"
    "<Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before>"
    "<Ope_IP_Address/>"
    "<Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec>"
    "<Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>/opt/sintaro/PROJECTS/R&amp;D Plant/bin/bank.bin</Ope_FileName>"
    "<Ope_Start_Address>0x64000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type>"
    "<Ope_Bank_Type>2</Ope_Bank_Type>"
    "<Ope_Read_Back>1</Ope_Read_Back>"
    "<Ope_Write_CSS>0</Ope_Write_CSS>"
    "<Ope_Address_CSS>0x50100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS>"
    "<Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
    "<Ope_WID_Address>0x78200</Ope_WID_Address>"
    "<Ope_WID_Command>0x0B</Ope_WID_Command>"
    "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>"
    "<Ope_GoToApp_After>1</Ope_GoToApp_After>"
    "</Operation>"
    "</Operations>"
    "</Ethernet_Update>";

// Option 2, read-back off, device 10.0.0.7, same folders.
const QByteArray kOption2NoReadBack =
    "<Ethernet_Update>"
    "<Version>1000</Version>"
    "<Title>Nexaro - CF40920 Ethernet Update</Title>"
    "<IP_Address_Dev>10.0.0.7</IP_Address_Dev>"
    "<Application_Port>10000</Application_Port>"
    "<Boot_Port>2008</Boot_Port>"
    "<Boot_Port_Sec>2007</Boot_Port_Sec>"
    "<Address_Protection>0x78000</Address_Protection>"
    "<Protections><Protection>0x40920E01</Protection></Protections>"
    "<Operations>"
    "<Operation>"
    "<Ope_Protection_Enabled/>"
    "<Ope_GoToBoot_Before>0</Ope_GoToBoot_Before>"
    "<Ope_GoToApp_Before>0</Ope_GoToApp_Before>"
    "<Ope_IP_Address/>"
    "<Ope_Port>2008</Ope_Port>"
    "<Ope_Port_Sec>2007</Ope_Port_Sec>"
    "<Ope_Erase_Memory>0</Ope_Erase_Memory>"
    "<Ope_FileName>/opt/sintaro/PROJECTS/R&amp;D Plant/bin/bank.bin</Ope_FileName>"
    "<Ope_Start_Address>0x64000</Ope_Start_Address>"
    "<Ope_Memory_Type>0</Ope_Memory_Type>"
    "<Ope_Bank_Type>2</Ope_Bank_Type>"
    "<Ope_Read_Back>0</Ope_Read_Back>"
    "<Ope_Write_CSS>0</Ope_Write_CSS>"
    "<Ope_Address_CSS>0x50100</Ope_Address_CSS>"
    "<Ope_Command_CSS>0x0B</Ope_Command_CSS>"
    "<Ope_Write_Internal_Data>0</Ope_Write_Internal_Data>"
    "<Ope_WID_Address>0x78200</Ope_WID_Address>"
    "<Ope_WID_Command>0x0B</Ope_WID_Command>"
    "<Ope_WID_Data>0x00, 0x00, 0x00, 0x01</Ope_WID_Data>"
    "<Ope_GoToApp_After>1</Ope_GoToApp_After>"
    "</Operation>"
    "</Operations>"
    "</Ethernet_Update>";

// Builds the job that every job-file test writes; only the device address, the option and
// read-back vary. The project folder holds a blank and an ampersand, so the expected texts show it
// escaped as &amp; inside Ope_FileName.
EthernetUpdateJob job(const QString &ip, int option, bool readBack)
{
    EthernetUpdateJob j;
    j.ipAddress = ip;
    j.option = option;
    j.readBack = readBack;
    j.masterPath = QStringLiteral("/opt/sintaro/MASTER");
    j.projPath = QStringLiteral("/opt/sintaro/PROJECTS/R&D Plant");
    return j;
}

} // namespace

// Each slot compares a builder's output with a text written out in full, so any change in spacing,
// quoting or element order fails a comparison.
class TestUpdateEngine : public QObject {
    Q_OBJECT

private slots:
    // The rows give the pattern of the four step tokens. Option 0 writes firmware and project,
    // option 1 only firmware, and option 2 only the project. Read-back turns the NO after each
    // write step into FR or PR. Every token, the last one included, is followed by one blank.
    void stepTokens_data()
    {
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("tokens");
        QTest::newRow("0 read back") << 0 << true << "FW FR PW PR ";
        QTest::newRow("0 no read back") << 0 << false << "FW NO PW NO ";
        QTest::newRow("1 read back") << 1 << true << "FW FR NO NO ";
        QTest::newRow("1 no read back") << 1 << false << "FW NO NO NO ";
        QTest::newRow("2 read back") << 2 << true << "NO NO PW PR ";
        QTest::newRow("2 no read back") << 2 << false << "NO NO PW NO ";
    }
    void stepTokens()
    {
        QFETCH(int, option);
        QFETCH(bool, readBack);
        QFETCH(QString, tokens);
        // Update_Options appends the tokens to the prefix it is given, and this prefix already
        // ends in a blank. Option 1 without read-back therefore gives "/dev/ttyS0 FW NO NO NO ".
        QCOMPARE(Update_Options(QStringLiteral("/dev/ttyS0 "), option, readBack),
                 QStringLiteral("/dev/ttyS0 ") + tokens);
    }

    // The whole parameter text, with blanks in both folders, and the seven
    // parameters the updater splits it into.
    void serialCommandLine_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<int>("option");
        QTest::addColumn<bool>("readBack");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("parameters");
        // These are what the split must give back with the quotes removed: the master folder plus
        // the firmware file name, and the project folder plus "/bin/" with its trailing slash.
        const QString fw = QStringLiteral("/home/u/Sintaro 2/MASTER/sim40920.sim");
        const QString bin = QStringLiteral("/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/");
        // Folders with blanks are put in double quotes, while a device path without a blank stays
        // bare.
        QTest::newRow("0 read back")
            << "/dev/ttyUSB0" << 0 << true
            << "/dev/ttyUSB0 FW FR PW PR \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyUSB0", "FW", "FR", "PW", "PR", fw, bin};
        QTest::newRow("0 no read back")
            << "/dev/ttyUSB0" << 0 << false
            << "/dev/ttyUSB0 FW NO PW NO \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyUSB0", "FW", "NO", "PW", "NO", fw, bin};
        QTest::newRow("1 read back")
            << "/dev/ttyS3" << 1 << true
            << "/dev/ttyS3 FW FR NO NO \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyS3", "FW", "FR", "NO", "NO", fw, bin};
        QTest::newRow("1 no read back")
            << "/dev/ttyS3" << 1 << false
            << "/dev/ttyS3 FW NO NO NO \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyS3", "FW", "NO", "NO", "NO", fw, bin};
        QTest::newRow("2 read back")
            << "/dev/ttyACM0" << 2 << true
            << "/dev/ttyACM0 NO NO PW PR \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyACM0", "NO", "NO", "PW", "PR", fw, bin};
        QTest::newRow("2 no read back")
            << "/dev/ttyACM0" << 2 << false
            << "/dev/ttyACM0 NO NO PW NO \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/ttyACM0", "NO", "NO", "PW", "NO", fw, bin};
        // A device folder with no device name after it still goes through unquoted, as given.
        QTest::newRow("no port present")
            << "/dev/" << 0 << true
            << "/dev/ FW FR PW PR \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/dev/", "FW", "FR", "PW", "PR", fw, bin};
        // An empty port becomes a pair of quotes, so the splitter still returns an empty first
        // parameter and the other six keep their places.
        QTest::newRow("no port chosen")
            << "" << 0 << true
            << "\"\" FW FR PW PR \"/home/u/Sintaro 2/MASTER/sim40920.sim\" "
               "\"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"", "FW", "FR", "PW", "PR", fw, bin};
        // A port path with blanks is quoted just like the folders, and splitting gives back the
        // whole path.
        QTest::newRow("linked port in a folder with blanks")
            << "/home/u/Sintaro 2/PORTS/converter-sim" << 2 << true
            << "\"/home/u/Sintaro 2/PORTS/converter-sim\" NO NO PW PR "
               "\"/home/u/Sintaro 2/MASTER/sim40920.sim\" \"/home/u/Sintaro 2/PROJECTS/Line 4 (new)/bin/\""
            << QStringList {"/home/u/Sintaro 2/PORTS/converter-sim", "NO", "NO", "PW", "PR", fw, bin};
    }
    void serialCommandLine()
    {
        QFETCH(QString, port);
        QFETCH(int, option);
        QFETCH(bool, readBack);
        QFETCH(QString, text);
        QFETCH(QStringList, parameters);
        // The builder is given bare folders. It adds the firmware file name to the first and
        // "/bin/" to the second.
        const QString built = serialUpdaterParameters(port, option, readBack,
                                                      QStringLiteral("/home/u/Sintaro 2/MASTER"),
                                                      QStringLiteral("/home/u/Sintaro 2/PROJECTS/Line 4 (new)"));
        QCOMPARE(built, text);
        // The round trip checks that the updater would see exactly seven parameters, with the
        // quotes stripped and the blanks inside them kept.
        QCOMPARE(splitParameterText(built), parameters);
    }

    void programFiles()
    {
        // Program paths are the folder, a slash and a fixed name, with no quoting even though the
        // folder has a blank. Quoting belongs only to the parameter text.
        QCOMPARE(serialUpdaterProgram(QStringLiteral("/a b/bin")), QStringLiteral("/a b/bin/Ser_40920_Update"));
        QCOMPARE(ethernetUpdateProgram(QStringLiteral("/a b/bin")), QStringLiteral("/a b/bin/Ethernet_Update"));
        QCOMPARE(ethernetUpdateFilePath(QStringLiteral("/a b/bin")), QStringLiteral("/a b/bin/Ethernet_Update.xml"));
    }

    void protectionText()
    {
        // hexText puts "0x" in front of upper-case digits and adds no padding. 0xABCDEF gives six
        // digits, not eight.
        QCOMPARE(hexText(0x40920E01u), QStringLiteral("0x40920E01"));
        QCOMPARE(hexText(0xABCDEFu), QStringLiteral("0xABCDEF"));
    }

    // Written twice into the same file: only the second tree remains.
    void ethernetJobFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The job file name is placed inside the temporary folder, so nothing outside it is
        // touched.
        const QString path = ethernetUpdateFilePath(dir.path());
        QString error;
        QVERIFY2(writeEthernetUpdateFile(path, job(QStringLiteral("192.168.2.205"), 0, true), &error),
                 qPrintable(error));
        // The comparison is byte for byte: the written file has no declaration, no line breaks and
        // no indentation, just like the constant.
        QCOMPARE(testsupport::readAll(path), kOption0ReadBack);
        QVERIFY2(writeEthernetUpdateFile(path, job(QStringLiteral("10.0.0.7"), 2, false), &error),
                 qPrintable(error));
        QCOMPARE(testsupport::readAll(path), kOption2NoReadBack);
        // Writing the first job again after the second shows the file is rewritten whole. Nothing
        // of the option 2 tree may remain and nothing may be appended.
        QVERIFY2(writeEthernetUpdateFile(path, job(QStringLiteral("192.168.2.205"), 0, true), &error),
                 qPrintable(error));
        QCOMPARE(testsupport::readAll(path), kOption0ReadBack);
    }

    // Option 1: one firmware operation that returns to the application.
    void firmwareOnlyOperation()
    {
        // The tree that writeEthernetUpdateFile serialises is inspected here in memory, without
        // any file.
        const XmlElement root = ethernetUpdateTree(job(QStringLiteral("1.2.3.4"), 1, false));
        const XmlElement *operations = root.child(u"Operations");
        QVERIFY(operations);
        // Option 1 yields a single operation, while option 0 yields two, firmware then project, as
        // kOption0ReadBack shows.
        QCOMPARE(operations->children.size(), 1);
        const XmlElement &op = operations->children.first();
        // Sixteen children is the firmware operation's element list. The project operation in the
        // constants carries four more internal-data elements, twenty in all.
        QCOMPARE(op.children.size(), 16);
        QCOMPARE(op.childText(u"Ope_FileName").value(), QStringLiteral("/opt/sintaro/MASTER/Sim40920K.sim"));
        QCOMPARE(op.childText(u"Ope_Read_Back").value(), QStringLiteral("0"));
        // In option 0 the firmware operation ends with GoToApp_After 0 because the project
        // operation follows. Here it is the last operation, and the tree ends it with 1.
        QCOMPARE(op.children.last().name, QStringLiteral("Ope_GoToApp_After"));
        QCOMPARE(op.children.last().text, QStringLiteral("1"));
    }

    // A file that cannot be written is reported with its name, and the old
    // job stays as it was.
    void unwritableJobFileIsReported()
    {
        QTemporaryDir dir;
        const QString path = ethernetUpdateFilePath(dir.path());
        QString error;
        // This first write must succeed: its file is what the final comparison expects to find
        // unchanged.
        QVERIFY(writeEthernetUpdateFile(path, job(QStringLiteral("192.168.2.205"), 0, true), &error));
        // Taking away write permission on the folder should make the next write fail. The check
        // below notices when it has no effect.
        QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        // Write permission can stay in force even after this, and root writes regardless of mode
        // bits, so a failure is forced another way.
        if (QFileInfo(dir.path()).isWritable() || ::geteuid() == 0) {
            // Write permission comes back first, so the plain file can be created and the
            // temporary folder can later be removed.
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Root writes anywhere; a path below a plain file fails for everyone.
            const QString blocked = dir.filePath(QStringLiteral("plain/Ethernet_Update.xml"));
            // A plain file named "plain" makes "plain/Ethernet_Update.xml" impossible to create,
            // because a path part is not a folder. This fails whatever the user's rights.
            testsupport::writeAll(dir.filePath(QStringLiteral("plain")), "x");
            QVERIFY(!writeEthernetUpdateFile(blocked, job(QStringLiteral("10.0.0.7"), 2, false), &error));
            QVERIFY2(error.contains(QLatin1String("Ethernet_Update.xml")), qPrintable(error));
        } else {
            QVERIFY(!writeEthernetUpdateFile(path, job(QStringLiteral("10.0.0.7"), 2, false), &error));
            QVERIFY2(error.contains(QLatin1String("Ethernet_Update.xml")), qPrintable(error));
            // Write permission is restored so QTemporaryDir can delete the folder when it goes out
            // of scope.
            QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // In both branches the file from the first write is checked to be byte for byte what it
        // was.
        QCOMPARE(testsupport::readAll(path), kOption0ReadBack);
    }
};

SINTARO_TEST_GUILESS_MAIN(TestUpdateEngine)
#include "test_update_engine.moc"
