// The parameter set, its file and its check, without any window.
#include "TestSupport.h"

#include "common/Xml.h"
#include "parameters/ParGen.h"
#include "parameters/ParameterCheck.h"
#include "text/TextCatalogue.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace sintaro;

// Tests the parameter engine without any window: sets are built from new-project values plus
// overrides, written with parGenFileBytes or saveParGen, and read back with loadParGen or parseXml
// plus parametersFromXml. The written bytes are compared with fixture files. Controllo_Dati is run
// over a table of cases to check which check text fires first and how its message reads. The
// anonymous-namespace helpers find table entries by element name and turn "Element=text" strings
// into a ParameterSet. initTestCase must load the default texts into m_texts first, because
// checkCases renders failure messages through that catalogue.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

// TEST_FIXTURE_DIR must be a string literal, since it is joined to "/" by literal concatenation
// inside QStringLiteral; "new_project_ParGen.xml" becomes that directory, a slash and the name.
QString fixture(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

// Linear scan of parameterTable() with an exact, case-sensitive comparison; returns the address of
// the first entry whose element matches, or nullptr when none does.
const ParameterInfo *infoByElement(const QString &element)
{
    for (const ParameterInfo &info : parameterTable()) {
        if (element == QLatin1String(info.element))
            return &info;
    }
    return nullptr;
}

// Applies "Element=text" overrides to the new-project values, each in its encoding.
ParameterSet withOverrides(const QStringList &overrides)
{
    // Starts from a default-constructed set, which the other tests treat as the new-project
    // values, so only the listed elements differ.
    ParameterSet set;
    for (const QString &o : overrides) {
        // Splits at the first '=', so "Ser_TO=" yields an empty text and any later '=' stays in
        // the text.
        const qsizetype eq = o.indexOf(QLatin1Char('='));
        const ParameterInfo *info = infoByElement(o.left(eq));
        if (!info)
            qFatal("unknown element in test case: %s", qPrintable(o));
        const QString text = o.mid(eq + 1);
        switch (info->encoding) {
        case Encoding::Choice:
            // toInt gives 0 for text that is not an integer; "Hardware_Type=1" stores index 1.
            set.setChoice(info->id, text.toInt());
            break;
        case Encoding::Number:
            // Number text is stored verbatim, so blanks, signs and letters such as "  +60000" or
            // "x" reach Controllo_Dati untouched.
            set.setNumber(info->id, text);
            break;
        case Encoding::Flag:
            // Only the exact text "1" turns a flag on; anything else stores false.
            set.setFlag(info->id, text == QLatin1String("1"));
            break;
        }
    }
    return set;
}

} // namespace

class TestParametersEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Loaded once for the whole run; the expected messages in checkCases_data are the default
        // texts.
        m_texts.Load_Default_Texts();
    }

    void newProjectFileIsExact()
    {
        // A byte-for-byte comparison, so element order, the root and the layout of the new-project
        // file are all fixed by the fixture.
        QCOMPARE(parGenFileBytes(ParameterSet()), testsupport::readAll(fixture("new_project_ParGen.xml")));
    }

    void missingFileGivesNewProjectValues()
    {
        QTemporaryDir dir;
        QString error;
        // The temporary directory is empty, so this path does not exist; loading it must give the
        // new-project values and leave error empty rather than fail.
        const auto set = loadParGen(dir.filePath("ParGen.xml"), &error);
        QVERIFY(set.has_value());
        QVERIFY(*set == ParameterSet());
        QVERIFY(error.isEmpty());
    }

    void edgeCasesReadByName()
    {
        QString error;
        // The fixture holds duplicates, out-of-list indexes, padded and signed numbers and
        // non-canonical flags, each read as the comments below show.
        const auto set = loadParGen(fixture("edge_cases_ParGen.xml"), &error);
        QVERIFY2(set.has_value(), qPrintable(error));
        QCOMPARE(set->choice(Param::Hardware_Type), 1);
        QCOMPARE(set->choice(Param::Ser_Type), 1);       // the first of two counts
        QCOMPARE(set->choice(Param::Ser_Baud), 7);       // "fast"
        QCOMPARE(set->choice(Param::Ser_Par), 0);        // index 9 is not in the list
        QCOMPARE(set->choice(Param::Ser_StopBits), 1);   // " 1" is a whole number
        QCOMPARE(set->choice(Param::Ser_Write_Mode), 0); // "-1"
        QCOMPARE(set->choice(Param::Profi_Baud), 10);    // "3" is never used
        QCOMPARE(set->flag(Param::Ser_Enable_Modbus_PROFIBUS_Active), false); // "true"
        QCOMPARE(set->flag(Param::Profi_Enable_Error), false);               // "01"
        QCOMPARE(set->flag(Param::Profi_Enable_Diagnosis), false);           // " 1"
        QCOMPARE(set->flag(Param::Profi_Enable_Cancel_Data), true);
        QCOMPARE(set->number(Param::Profi_Diagnosis_Copy_Array_Position), QStringLiteral("100"));
        QCOMPARE(set->number(Param::Ethernet_IP4), QStringLiteral("10"));
        QCOMPARE(set->number(Param::Ethernet_SM4), QStringLiteral("0"));
        QCOMPARE(set->number(Param::Ethernet_GAT4), QStringLiteral("1"));
        // Written back in full, in order, with the Par_Gen root and the comment.
        QCOMPARE(parGenFileBytes(*set), testsupport::readAll(fixture("edge_cases_saved.xml")));
    }

    void choiceIndexOutsideListReadsAsDefault_data()
    {
        // Each row gives an element, the raw text inside it and the index expected after reading.
        // An index outside the list or text that is not a whole number falls back to that
        // parameter's default: for Ser_Baud, 9, 8 and empty text all read as 7 while 6 is kept; a
        // leading "+" is accepted but a trailing blank is not.
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("baud 9") << "Ser_Baud" << "9" << 7;
        QTest::newRow("baud 8") << "Ser_Baud" << "8" << 7;
        QTest::newRow("baud 6") << "Ser_Baud" << "6" << 6;
        QTest::newRow("data bits 2") << "Ser_DataBits" << "2" << 1;
        QTest::newRow("data bits 0") << "Ser_DataBits" << "0" << 0;
        QTest::newRow("protocol 5") << "Ser_Prot" << "5" << 0;
        QTest::newRow("protocol 4") << "Ser_Prot" << "4" << 4;
        QTest::newRow("hardware 2") << "Hardware_Type" << "2" << 0;
        QTest::newRow("hardware -1") << "Hardware_Type" << "-1" << 0;
        QTest::newRow("parity +2") << "Ser_Par" << "+2" << 2;
        QTest::newRow("parity 2 and blank") << "Ser_Par" << "2 " << 0;
        QTest::newRow("empty") << "Ser_Baud" << "" << 7;
    }

    void choiceIndexOutsideListReadsAsDefault()
    {
        QFETCH(QString, element);
        QFETCH(QString, text);
        QFETCH(int, expected);
        QString error;
        // A minimal document whose root is named P, so the reader is shown to go by child element
        // names rather than by the root.
        const auto doc = parseXml(QStringLiteral("<P><%1>%2</%1></P>").arg(element, text).toUtf8(), &error);
        QVERIFY2(doc.has_value(), qPrintable(error));
        const ParameterSet set = parametersFromXml(doc->root);
        QCOMPARE(set.choice(infoByElement(element)->id), expected);
        // Whatever was read, no choice is written back as -1.
        QVERIFY(!parGenFileBytes(set).contains(">-1<"));
    }

    void numbersAreKeptAsTyped()
    {
        ParameterSet set;
        // Markup characters and a padded number with a leading zero, to show numbers are escaped
        // on write but never trimmed or normalised.
        set.setNumber(Param::Ethernet_GAT1, QStringLiteral("a<b&c>"));
        set.setNumber(Param::Ser_TO, QStringLiteral(" 0500"));
        const QByteArray bytes = parGenFileBytes(set);
        QVERIFY(bytes.contains("<Ser_TO> 0500</Ser_TO>"));
        // The reserved characters are written as entity references and must come back as the
        // original text after parsing.
        QVERIFY(bytes.contains("<Ethernet_GAT1>a&lt;b&amp;c&gt;</Ethernet_GAT1>"));
        QString error;
        const auto doc = parseXml(bytes, &error);
        QVERIFY(doc.has_value());
        // After the round trip the whole set must equal the one written, not only the two changed
        // numbers.
        QVERIFY(parametersFromXml(doc->root) == set);
    }

    // A carriage return in a value is written as a reference: raw, every
    // reader would take it for a line feed and the saved value would change.
    void lineBreaksInAValueSurviveASave_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("CR") << QStringLiteral("1\r0") << QByteArray("<Ser_TO>1&#13;0</Ser_TO>");
        // Only the CR becomes a reference; the LF that follows it is written raw and still reads
        // back unchanged.
        QTest::newRow("CR LF") << QStringLiteral("\r\n500") << QByteArray("<Ser_TO>&#13;\n500</Ser_TO>");
        QTest::newRow("LF") << QStringLiteral("5\n0") << QByteArray("<Ser_TO>5\n0</Ser_TO>");
        QTest::newRow("only CR") << QStringLiteral("\r") << QByteArray("<Ser_TO>&#13;</Ser_TO>");
    }
    void lineBreaksInAValueSurviveASave()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QTemporaryDir dir;
        const QString path = dir.filePath("ParGen.xml");
        ParameterSet set;
        set.setNumber(Param::Ser_TO, value);
        QString error;
        QVERIFY2(saveParGen(path, set, &error), qPrintable(error));
        // On failure, the whole file content is printed to show how the value was written.
        QVERIFY2(testsupport::readAll(path).contains(written), testsupport::readAll(path).constData());
        const auto reread = loadParGen(path, &error);
        QVERIFY2(reread.has_value(), qPrintable(error));
        QCOMPARE(reread->number(Param::Ser_TO), value);
        // Beyond the one value, the reread set must equal the saved set in every parameter.
        QVERIFY(*reread == set);
    }

    void notWellFormedIsReported()
    {
        QString error;
        const auto set = loadParGen(fixture("not_well_formed_ParGen.xml"), &error);
        QVERIFY(!set.has_value());
        // The error names the file and a line and column position; the column number itself is
        // left unchecked.
        QVERIFY2(error.contains(QStringLiteral("not_well_formed_ParGen.xml is not a valid XML file: line 1, column")),
                 qPrintable(error));
    }

    void saveFailureLeavesNothingBehind()
    {
        QTemporaryDir dir;
        // The parent directory "missing" does not exist, so the write must fail.
        const QString path = dir.filePath("missing/ParGen.xml");
        QString error;
        QVERIFY(!saveParGen(path, ParameterSet(), &error));
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write ")), qPrintable(error));
        // A failed save must not create the target file.
        QVERIFY(!QFile::exists(path));
    }

    void saveReplacesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("ParGen.xml");
        // Arbitrary earlier content; after saving, the file must be exactly the new-project
        // fixture with nothing of it left.
        testsupport::writeAll(path, "<old/>");
        QString error;
        QVERIFY(saveParGen(path, ParameterSet(), &error));
        QCOMPARE(testsupport::readAll(path), testsupport::readAll(fixture("new_project_ParGen.xml")));
    }

    void checkCases_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("textIndex"); // -1: passes
        QTest::addColumn<QString>("message");

        // pass rows carry textIndex -1 and an empty message; fail rows carry the expected text
        // index and the English default message.
        auto pass = [](const char *name, QStringList values) { QTest::newRow(name) << values << -1 << QString(); };
        auto fail = [](const char *name, QStringList values, int text, const char *message) {
            QTest::newRow(name) << values << text << QString::fromUtf8(message);
        };
        // Shared by every time-out row, since each of those failures renders the same text.
        const char *m474 = "Error Modbus Master!! TimeOut must be between 0 and 60000 milliseconds";

        pass("new project", {});
        // 1, 2: time-out and cyclic delay, with the number rule.
        pass("time-out 60000", {"Ser_TO=60000"});
        pass("time-out 0", {"Ser_TO=0"});
        pass("time-out leading blanks and sign", {"Ser_TO=  +60000"});
        fail("time-out 60001", {"Ser_TO=60001"}, 474, m474);
        fail("time-out -1", {"Ser_TO=-1"}, 474, m474);
        fail("time-out empty", {"Ser_TO="}, 474, m474);
        fail("time-out trailing blank", {"Ser_TO=100 "}, 474, m474);
        fail("time-out not a number", {"Ser_TO=1e3"}, 474, m474);
        // 4294967296 is 2^32; it must fail instead of wrapping to 0 and passing.
        fail("time-out beyond 32 bits", {"Ser_TO=4294967296"}, 474, m474);
        fail("cyclic delay 60001", {"Ser_CD=60001"}, 475,
             "Error Modbus Master!! Cyclic Delay must be between 0 and 60000 milliseconds");
        // 3 to 5.
        pass("station 1", {"Profi_ID=1"});
        pass("station 125", {"Profi_ID=125"});
        fail("station 0", {"Profi_ID=0"}, 476, "Error PROFIBUS!! ID Device must be between 1 and 125");
        fail("station 126", {"Profi_ID=126"}, 476, "Error PROFIBUS!! ID Device must be between 1 and 125");
        fail("bytes in 245", {"Profi_NB_IN=245"}, 477, "Error PROFIBUS!! Number Byte In must be between 0 and 244");
        fail("bytes in -1", {"Profi_NB_IN=-1"}, 477, "Error PROFIBUS!! Number Byte In must be between 0 and 244");
        fail("bytes out 245", {"Profi_NB_OUT=245"}, 478,
             "Error PROFIBUS!! Number Byte Out must be between 0 and 244");
        // 6: type 0 with the error option only.
        fail("errors 0", {"Profi_Enable_Error=1", "Profi_Num_Cont_Err=0"}, 479,
             "Error PROFIBUS!! Number Continuos Error must be between 1 and 250");
        fail("errors 251", {"Profi_Enable_Error=1", "Profi_Num_Cont_Err=251"}, 479,
             "Error PROFIBUS!! Number Continuos Error must be between 1 and 250");
        pass("errors 250", {"Profi_Enable_Error=1", "Profi_Num_Cont_Err=250"});
        pass("errors 0 while the option is off", {"Profi_Num_Cont_Err=0"});
        pass("errors 0 on type 1", {"Hardware_Type=1", "Profi_Enable_Error=1", "Profi_Num_Cont_Err=0"});
        // 7: copy position, bound Profi_NB_IN - 8.
        const QStringList copy = {"Profi_Enable_Error=1", "Profi_Diagnosis_Copy_Array=1"};
        // The bound is Profi_NB_IN - 8; with the new-project value of 244 bytes in, 236 passes and
        // 237 fails.
        pass("copy 236 of 244", copy + QStringList{"Profi_Diagnosis_Copy_Array_Position=236"});
        fail("copy 237 of 244", copy + QStringList{"Profi_Diagnosis_Copy_Array_Position=237"}, 503,
             "Error PROFIBUS!! The Starting Position for copy Diagnosis in Data Array must be between 0 and 236");
        // With 7 bytes in, the bound is 7 - 8 = -1, so even position 0 fails and the message shows
        // the negative bound.
        fail("copy with 7 bytes in", copy + QStringList{"Profi_NB_IN=7", "Profi_Diagnosis_Copy_Array_Position=0"},
             503, "Error PROFIBUS!! The Starting Position for copy Diagnosis in Data Array must be between 0 and -1");
        fail("copy with 0 bytes in", copy + QStringList{"Profi_NB_IN=0", "Profi_Diagnosis_Copy_Array_Position=0"},
             503, "Error PROFIBUS!! The Starting Position for copy Diagnosis in Data Array must be between 0 and -8");
        fail("copy position empty", copy + QStringList{"Profi_Diagnosis_Copy_Array_Position="}, 503,
             "Error PROFIBUS!! The Starting Position for copy Diagnosis in Data Array must be between 0 and 236");
        pass("copy while the error option is off",
             {"Profi_Diagnosis_Copy_Array=1", "Profi_Diagnosis_Copy_Array_Position=999"});
        pass("copy on type 1", copy + QStringList{"Hardware_Type=1", "Profi_Enable_Diagnosis=1",
                                                  "Profi_Diagnosis_Copy_Array_Position=999"});
        // Both the error count and the copy position are bad; check 479 runs before 503.
        fail("errors before copy", copy + QStringList{"Profi_Num_Cont_Err=0", "Profi_Diagnosis_Copy_Array_Position=999"},
             479, "Error PROFIBUS!! Number Continuos Error must be between 1 and 250");
        // 8: error address, type 1, bound Profi_NB_IN - 1.
        const QStringList address = {"Hardware_Type=1", "Profi_Enable_Error=1"};
        // The bound is Profi_NB_IN - 1, so 0 bytes in gives -1 and 10 bytes in gives 9.
        fail("address with 0 bytes in", address + QStringList{"Profi_NB_IN=0", "Profi_Enable_Error_Address=0"}, 495,
             "Error PROFIBUS!! Address for Diagnosis Error must be between 0 and -1");
        pass("address 9 of 10", address + QStringList{"Profi_NB_IN=10", "Profi_Enable_Error_Address=9"});
        fail("address 10 of 10", address + QStringList{"Profi_NB_IN=10", "Profi_Enable_Error_Address=10"}, 495,
             "Error PROFIBUS!! Address for Diagnosis Error must be between 0 and 9");
        // With PROFIBUS diagnosis on, the error address is not checked, so 999 passes even with 0
        // bytes in.
        pass("address with PROFIBUS diagnosis", address + QStringList{"Profi_NB_IN=0", "Profi_Enable_Diagnosis=1",
                                                                     "Profi_Enable_Error_Address=999"});
        pass("address while the error option is off", {"Hardware_Type=1", "Profi_Enable_Error_Address=999"});
        pass("address on type 0", {"Profi_Enable_Error=1", "Profi_Enable_Error_Address=999"});
        // 9, 10: asynchronous request, bounds Profi_NB_IN - 4 and Profi_NB_OUT - 8, the reserved pair.
        const QStringList async = {"Profi_Enable_Async_Mod_Req=1"};
        const char *m480 = "Error PROFIBUS!! Modbus Asynchronous Request, Start Address Byte In must be between 0 and ";
        const char *m481 = "Error PROFIBUS!! Modbus Asynchronous Request, Start Address Byte Out must be between 0 and ";
        // The input bound is Profi_NB_IN - 4: 3 bytes in gives -1, and the new-project 244 gives
        // 240.
        fail("async in with 3 bytes in", async + QStringList{"Profi_NB_IN=3"}, 480,
             (QByteArray(m480) + "-1").constData());
        pass("async in 240 of 244", async + QStringList{"Profi_Async_Req_Start_IN=240"});
        fail("async in 241 of 244", async + QStringList{"Profi_Async_Req_Start_IN=241"}, 480,
             (QByteArray(m480) + "240").constData());
        // The output bound is Profi_NB_OUT - 8: 244 gives 236, and 4 bytes out gives -4.
        pass("async out 236 of 244", async + QStringList{"Profi_Async_Req_Start_OUT=236"});
        fail("async out 237 of 244", async + QStringList{"Profi_Async_Req_Start_OUT=237"}, 481,
             (QByteArray(m481) + "236").constData());
        fail("async out with 4 bytes out", async + QStringList{"Profi_NB_OUT=4"}, 481,
             (QByteArray(m481) + "-4").constData());
        // Both starts fail, and the input start is reported because its check comes first.
        fail("async in before out", async + QStringList{"Profi_Async_Req_Start_IN=-5", "Profi_Async_Req_Start_OUT=-5"},
             480, (QByteArray(m480) + "240").constData());
        // This exact pair passes even with no bytes in or out, while either value alone or the two
        // swapped fails.
        pass("reserved pair with no data", async + QStringList{"Profi_NB_IN=0", "Profi_NB_OUT=0",
                                                               "Profi_Async_Req_Start_IN=40718",
                                                               "Profi_Async_Req_Start_OUT=58273"});
        // The pair is still recognised with a leading blank or a plus sign, so it is compared as
        // numbers, not as text.
        pass("reserved pair typed with blanks", async + QStringList{"Profi_Async_Req_Start_IN= 40718",
                                                                    "Profi_Async_Req_Start_OUT=+58273"});
        fail("reserved in alone", async + QStringList{"Profi_Async_Req_Start_IN=40718"}, 480,
             (QByteArray(m480) + "240").constData());
        fail("reserved out alone", async + QStringList{"Profi_Async_Req_Start_OUT=58273"}, 481,
             (QByteArray(m481) + "236").constData());
        fail("reserved pair swapped", async + QStringList{"Profi_Async_Req_Start_IN=58273",
                                                          "Profi_Async_Req_Start_OUT=40718"},
             480, (QByteArray(m480) + "240").constData());
        pass("async off", {"Profi_Async_Req_Start_IN=999", "Profi_Async_Req_Start_OUT=999"});
        // 11 to 18, on both types, and 19 to 22 with the gateway only.
        fail("IP 1 300 on type 0", {"Ethernet_IP1=300"}, 482, "Error Ethernet!! IP Address 1 must be between 0 and 255");
        fail("IP 2 256", {"Ethernet_IP2=256"}, 483, "Error Ethernet!! IP Address 2 must be between 0 and 255");
        fail("IP 3 -1", {"Ethernet_IP3=-1"}, 484, "Error Ethernet!! IP Address 3 must be between 0 and 255");
        fail("IP 4 text", {"Hardware_Type=1", "Ethernet_IP4=x"}, 485,
             "Error Ethernet!! IP Address 4 must be between 0 and 255");
        fail("mask 1", {"Ethernet_SM1=256"}, 486, "Error Ethernet!! SubNet Mask 1 must be between 0 and 255");
        fail("mask 2", {"Ethernet_SM2=256"}, 487, "Error Ethernet!! SubNet Mask 2 must be between 0 and 255");
        fail("mask 3", {"Ethernet_SM3="}, 488, "Error Ethernet!! SubNet Mask 3 must be between 0 and 255");
        fail("mask 4", {"Ethernet_SM4=1000"}, 489, "Error Ethernet!! SubNet Mask 4 must be between 0 and 255");
        pass("address bytes 0 and 255", {"Ethernet_IP1=0", "Ethernet_SM4=255"});
        fail("gateway 1", {"Ethernet_EN_GAT=1", "Ethernet_GAT1=256"}, 490,
             "Error Ethernet!! GATEWAY IP 1 must be between 0 and 255");
        fail("gateway 2", {"Ethernet_EN_GAT=1", "Ethernet_GAT2=-1"}, 491,
             "Error Ethernet!! GATEWAY IP 2 must be between 0 and 255");
        fail("gateway 3", {"Ethernet_EN_GAT=1", "Ethernet_GAT3=a"}, 492,
             "Error Ethernet!! GATEWAY IP 3 must be between 0 and 255");
        fail("gateway 4", {"Ethernet_EN_GAT=1", "Ethernet_GAT4=256"}, 493,
             "Error Ethernet!! GATEWAY IP 4 must be between 0 and 255");
        // The gateway bytes are checked only while Ethernet_EN_GAT is on.
        pass("gateway off with 999", {"Ethernet_GAT1=999"});
        // The first failing check wins.
        fail("time-out before station", {"Ser_TO=-1", "Profi_ID=0"}, 474, m474);
        fail("station before IP", {"Profi_ID=0", "Ethernet_IP1=300"}, 476,
             "Error PROFIBUS!! ID Device must be between 1 and 125");
        fail("bytes in before async", {"Profi_NB_IN=300", "Profi_Enable_Async_Mod_Req=1"}, 477,
             "Error PROFIBUS!! Number Byte In must be between 0 and 244");
        fail("async before IP", async + QStringList{"Profi_NB_IN=3", "Ethernet_IP1=300"}, 480,
             (QByteArray(m480) + "-1").constData());
        fail("mask before gateway", {"Ethernet_SM1=256", "Ethernet_EN_GAT=1", "Ethernet_GAT1=256"}, 486,
             "Error Ethernet!! SubNet Mask 1 must be between 0 and 255");
    }

    void checkCases()
    {
        QFETCH(QStringList, values);
        QFETCH(int, textIndex);
        QFETCH(QString, message);
        // An empty optional means every check passed; otherwise it holds the first failing check's
        // text index and renders its message through a catalogue.
        const std::optional<ParameterCheckFailure> failure = Controllo_Dati(withOverrides(values));
        if (textIndex < 0) {
            // When a passing case fails, its rendered message becomes the failure text.
            QVERIFY2(!failure, failure ? qPrintable(failure->message(m_texts)) : "");
            return;
        }
        QVERIFY(failure.has_value());
        QCOMPARE(failure->textIndex, textIndex);
        QCOMPARE(failure->message(m_texts), message);
    }

    void checkUsesTheCatalogue()
    {
        // A separate catalogue, so the override below does not reach m_texts or the other cases.
        TextCatalogue texts;
        texts.Load_Default_Texts();
        // Replaces the copy-position text; the failure then appends its bound, 244 - 8 = 236, to
        // whatever text the catalogue holds.
        texts.setText(paramchecktext::kCopyPositionOutside, QStringLiteral("Posizione fuori campo, massimo "));
        const auto failure = Controllo_Dati(withOverrides({"Profi_Enable_Error=1", "Profi_Diagnosis_Copy_Array=1",
                                                          "Profi_Diagnosis_Copy_Array_Position=300"}));
        QVERIFY(failure.has_value());
        QCOMPARE(failure->message(texts), QStringLiteral("Posizione fuori campo, massimo 236"));
    }

private:
    // The default texts are loaded once in initTestCase and are used to render every expected
    // message in checkCases.
    TextCatalogue m_texts;
};

// Builds a test entry point that needs no window, matching the GUI-less tests in this file.
SINTARO_TEST_GUILESS_MAIN(TestParametersEngine)
#include "test_parameters_engine.moc"
