/*
 * Builds the two files of a rule-editor project as XML bytes, writes them into a directory, and
 * holds the tag files expected for two such projects. parGen gives the general-parameters file.
 * readRow and writeRow give single rule rows, which tankFarmSdo and miniSdo join into a whole
 * read/write rule document. makeProject writes both files under parent/name, and tankFarm and mini
 * call it with fixed parameters. The constants below are the exact bytes the tests compare the
 * generated tag files against, so any change to a rule row must be carried into them by hand.
 */
#pragma once
// Small projects whose tags were worked out by hand, written as the rule
// editor stores them.
#include "TestSupport.h"

#include <QByteArray>
#include <QDir>
#include <QString>

namespace tagtest {

// Writes the three numbers in decimal into Hardware_Type, Profi_NB_IN and Profi_NB_OUT. For
// example, parGen(1, 16, 8) gives hardware type 1 with 16 input and 8 output bytes. The tests
// treat hardware type 1 as the one with Ethernet, where a bit rule's start bit counts. Type 0 is
// the one without, where the start bit is ignored.
inline QByteArray parGen(int hardwareType, int bytesIn, int bytesOut)
{
    return "<Par_Gen><Hardware_Type>" + QByteArray::number(hardwareType) + "</Hardware_Type><Profi_NB_IN>"
           + QByteArray::number(bytesIn) + "</Profi_NB_IN><Profi_NB_OUT>" + QByteArray::number(bytesOut)
           + "</Profi_NB_OUT></Par_Gen><!--SW_VERSION = 2.110-->";
}

// The arguments are pasted in as they are, with no XML escaping, so they must not hold quotes,
// ampersands or angle brackets. Mnemonics are passed as UTF-8 bytes. position becomes
// Address_Profi, the byte in the process image. An empty bit means the rule gives no start bit.
// PollTime and MaxError are fixed, because the tag files do not state them.
inline QByteArray readRow(const char *enable, const char *slave, const char *type, const char *address,
                          const char *points, const char *position, const char *bit, const char *swap,
                          const char *mnemonic)
{
    return QByteArray("<row Enable=\"") + enable + "\" Slave_ID=\"" + slave + "\" Type=\"" + type
           + "\" Address_Mod=\"" + address + "\" NPoint=\"" + points + "\" PollTime=\"1000\" MaxError=\"0\" "
           + "Address_Profi=\"" + position + "\" Bit=\"" + bit + "\" Swap=\"" + swap + "\" Mnemonic=\"" + mnemonic
           + "\"/>";
}

// A write row is always enabled and never swapped. Its poll and trigger fields are fixed, so only
// slave, type, address, count, position, start bit and mnemonic vary between fixtures.
inline QByteArray writeRow(const char *slave, const char *type, const char *address, const char *points,
                           const char *position, const char *bit, const char *mnemonic)
{
    return QByteArray("<row Enable=\"Y\" Slave_ID=\"") + slave + "\" Type=\"" + type + "\" Address_Mod=\"" + address
           + "\" NPoint=\"" + points + "\" PollTime=\"0\" OnChange=\"Y\" OnCMD=\"N\" MaxError=\"0\" Address_Profi=\""
           + position + "\" Bit=\"" + bit + "\" Swap=\"N\" ForceF15F16=\"N\" Mnemonic=\"" + mnemonic + "\"/>";
}

// Hardware with Ethernet, 16 input and 8 output bytes. Read rule 1: two
// registers at bytes 0 to 3; 2: three inputs from bit 6 of byte 4 (bits
// 4.6, 4.7, 5.0) under a mnemonic with an umlaut; 3: one swapped input
// register at the odd byte 7, no mnemonic; 4: the first mnemonic again in
// other letter case; 5: disabled; 6: fails the check (slave 0). Write rule
// 1: two coils from bit 3 of byte 1 under the keyword "Step"; 2: one
// holding register at byte 2, no mnemonic.
inline QByteArray tankFarmSdo()
{
    // Rows are numbered from 1 in table order, and the expected files list tags in the same order.
    // Rows 5 and 6 give no tag. Row 2's three points get _1 to _3 after the converted mnemonic.
    // Row 4's mnemonic equals row 1's when letter case is ignored, so its name gets _2. Row 3 has
    // no mnemonic, so its name is built from row, slave and register: R3_S3_IR0. With byte
    // addressing and base 0, row 4 at byte 10 is %IW10, and the write coils start at %QX1.3.
    return "<Serial_to_ProfiBus><ProfiBUS_IN>"
           + readRow("Y", "1", "Holding Register", "10", "2", "0", "", "N", "Tank level")
           + readRow("Y", "2", "Input Status", "5", "3", "4", "6", "N", "Ventil St\xC3\xB6r")
           + readRow("Y", "3", "Input Register", "0", "1", "7", "", "Y", "")
           + readRow("Y", "1", "Holding Register", "20", "1", "10", "", "N", "tank LEVEL")
           + readRow("N", "9", "Holding Register", "0", "1", "12", "", "N", "Spare")
           + readRow("Y", "0", "Holding Register", "0", "1", "14", "", "N", "Broken")
           + "</ProfiBUS_IN><ProfiBUS_OUT>" + writeRow("4", "Coil Status", "100", "2", "1", "3", "Step")
           + writeRow("4", "Holding Register", "7", "1", "2", "", "") + "</ProfiBUS_OUT></Serial_to_ProfiBus>"
           + "<!--SW_VERSION = 2.110-->";
}

// Hardware without Ethernet, 8 input and 4 output bytes: two registers at
// byte 0, one swapped input register at the odd byte 5, one coil at byte 1
// (the start bit does not count without Ethernet).
inline QByteArray miniSdo()
{
    // With hardware type 0, the coil's start bit 5 is dropped, so the coil sits at %QX1.0 in
    // kMiniPlcOpen. Under word addressing, the swapped register at byte 5 has no word address, so
    // it is stated as %IB5, an ARRAY[1..2] OF BYTE covering its two bytes.
    return "<Serial_to_ProfiBus><ProfiBUS_IN>"
           + readRow("Y", "1", "Holding Register", "0", "2", "0", "", "N", "Level")
           + readRow("Y", "5", "Input Register", "4", "1", "5", "", "Y", "") + "</ProfiBUS_IN><ProfiBUS_OUT>"
           + writeRow("2", "Coil Status", "3", "1", "1", "5", "") + "</ProfiBUS_OUT></Serial_to_ProfiBus>"
           + "<!--SW_VERSION = 2.110-->";
}

// Creates parent/name, including any missing parent directories. It then writes ParGen.xml and
// sdo.xml into it and returns the project path for loading. An existing directory is reused, and
// the two files are handed to testsupport::writeAll with those fixed names.
inline QString makeProject(const QString &parent, const QString &name, const QByteArray &parGenXml,
                           const QByteArray &sdoXml)
{
    const QString project = parent + QLatin1Char('/') + name;
    QDir().mkpath(project);
    testsupport::writeAll(project + QStringLiteral("/ParGen.xml"), parGenXml);
    testsupport::writeAll(project + QStringLiteral("/sdo.xml"), sdoXml);
    return project;
}

// Used with default options for kTankFarmIec, and with word addressing and bases 256 and 101 for
// the CSV files.
inline QString tankFarm(const QString &parent)
{
    // A worked example for the CSV files, with input base 256. Row 1 at byte 0 is byte 256, word
    // 128, so %IW128. The bit rule at byte 4 is %IX260.6. Row 3 at byte 7 is byte 263, which is
    // odd, so it becomes %IB263. Row 4 at byte 10 is byte 266, word 133. With output base 101, the
    // coils at byte 1 are %QX102.3, and the register at byte 2 is byte 103, which is odd, so
    // %QB103.
    return makeProject(parent, QStringLiteral("Tank_Farm"), parGen(1, 16, 8), tankFarmSdo());
}

inline QString mini(const QString &parent)
{
    // Without Ethernet and with smaller areas. miniPlcOpen exports it in PLCopen XML with word
    // addressing and bases 0.
    return makeProject(parent, QStringLiteral("Mini"), parGen(0, 8, 4), miniSdo());
}

// Worked out by hand: bases 0, byte addressing.
inline const QByteArray kTankFarmIec =
    "(* PLC tags of Tank_Farm: inputs from byte 0, outputs from byte 0, byte addressing *)\n"
    "VAR_GLOBAL\n"
    "    Tank_level AT %IW0 : ARRAY[1..2] OF WORD; (* read row 1: slave 1, Holding Register 10-11, high byte first *)\n"
    "    Ventil_Stoer_1 AT %IX4.6 : BOOL; (* read row 2: slave 2, Input Status 5 *)\n"
    "    Ventil_Stoer_2 AT %IX4.7 : BOOL; (* read row 2: slave 2, Input Status 6 *)\n"
    "    Ventil_Stoer_3 AT %IX5.0 : BOOL; (* read row 2: slave 2, Input Status 7 *)\n"
    "    R3_S3_IR0 AT %IW7 : WORD; (* read row 3: slave 3, Input Register 0, bytes exchanged (Swap) *)\n"
    "    tank_LEVEL_2 AT %IW10 : WORD; (* read row 4: slave 1, Holding Register 20, high byte first *)\n"
    "    W1_Step_1 AT %QX1.3 : BOOL; (* write row 1: slave 4, Coil Status 100 *)\n"
    "    W1_Step_2 AT %QX1.4 : BOOL; (* write row 1: slave 4, Coil Status 101 *)\n"
    "    W2_S4_HR7 AT %QW2 : WORD; (* write row 2: slave 4, Holding Register 7, high byte first *)\n"
    "END_VAR\n";

// Worked out by hand: input base 256, output base 101, word addressing,
// comma: the rule at input byte 263 and the one at output byte 103 have
// no word address.
inline const QByteArray kTankFarmCsvWordComma =
    "\xEF\xBB\xBF"
    "Name,Address,Data type,Comment\r\n"
    "Tank_level,%IW128,ARRAY[1..2] OF WORD,\"read row 1: slave 1, Holding Register 10-11, high byte first\"\r\n"
    "Ventil_Stoer_1,%IX260.6,BOOL,\"read row 2: slave 2, Input Status 5\"\r\n"
    "Ventil_Stoer_2,%IX260.7,BOOL,\"read row 2: slave 2, Input Status 6\"\r\n"
    "Ventil_Stoer_3,%IX261.0,BOOL,\"read row 2: slave 2, Input Status 7\"\r\n"
    "R3_S3_IR0,%IB263,ARRAY[1..2] OF BYTE,\"read row 3: slave 3, Input Register 0, bytes exchanged (Swap), as "
    "bytes: byte 263 is odd and has no word address\"\r\n"
    "tank_LEVEL_2,%IW133,WORD,\"read row 4: slave 1, Holding Register 20, high byte first\"\r\n"
    "W1_Step_1,%QX102.3,BOOL,\"write row 1: slave 4, Coil Status 100\"\r\n"
    "W1_Step_2,%QX102.4,BOOL,\"write row 1: slave 4, Coil Status 101\"\r\n"
    "W2_S4_HR7,%QB103,ARRAY[1..2] OF BYTE,\"write row 2: slave 4, Holding Register 7, high byte first, as bytes: "
    "byte 103 is odd and has no word address\"\r\n";

// The same with the default separator: nothing needs quotes.
inline const QByteArray kTankFarmCsvWordSemicolon =
    "\xEF\xBB\xBF"
    "Name;Address;Data type;Comment\r\n"
    "Tank_level;%IW128;ARRAY[1..2] OF WORD;read row 1: slave 1, Holding Register 10-11, high byte first\r\n"
    "Ventil_Stoer_1;%IX260.6;BOOL;read row 2: slave 2, Input Status 5\r\n"
    "Ventil_Stoer_2;%IX260.7;BOOL;read row 2: slave 2, Input Status 6\r\n"
    "Ventil_Stoer_3;%IX261.0;BOOL;read row 2: slave 2, Input Status 7\r\n"
    "R3_S3_IR0;%IB263;ARRAY[1..2] OF BYTE;read row 3: slave 3, Input Register 0, bytes exchanged (Swap), as "
    "bytes: byte 263 is odd and has no word address\r\n"
    "tank_LEVEL_2;%IW133;WORD;read row 4: slave 1, Holding Register 20, high byte first\r\n"
    "W1_Step_1;%QX102.3;BOOL;write row 1: slave 4, Coil Status 100\r\n"
    "W1_Step_2;%QX102.4;BOOL;write row 1: slave 4, Coil Status 101\r\n"
    "W2_S4_HR7;%QB103;ARRAY[1..2] OF BYTE;write row 2: slave 4, Holding Register 7, high byte first, as bytes: "
    "byte 103 is odd and has no word address\r\n";

// Worked out by hand: word addressing, bases 0, created 2026-01-02 03:04:05.
inline const QByteArray kMiniPlcOpen =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\" xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n"
    "  <fileHeader companyName=\"Nexaro\" productName=\"Sintaro\" productVersion=\"2.110\" "
    "creationDateTime=\"2026-01-02T03:04:05\"/>\n"
    "  <contentHeader name=\"Mini\">\n"
    "    <coordinateInfo>\n"
    "      <fbd>\n"
    "        <scaling x=\"1\" y=\"1\"/>\n"
    "      </fbd>\n"
    "      <ld>\n"
    "        <scaling x=\"1\" y=\"1\"/>\n"
    "      </ld>\n"
    "      <sfc>\n"
    "        <scaling x=\"1\" y=\"1\"/>\n"
    "      </sfc>\n"
    "    </coordinateInfo>\n"
    "  </contentHeader>\n"
    "  <types>\n"
    "    <dataTypes/>\n"
    "    <pous/>\n"
    "  </types>\n"
    "  <instances>\n"
    "    <configurations>\n"
    "      <configuration name=\"Mini\">\n"
    "        <resource name=\"PROFIBUS_DP\">\n"
    "          <globalVars>\n"
    "            <variable name=\"Level\" address=\"%IW0\">\n"
    "              <type>\n"
    "                <array>\n"
    "                  <dimension lower=\"1\" upper=\"2\"/>\n"
    "                  <baseType>\n"
    "                    <WORD/>\n"
    "                  </baseType>\n"
    "                </array>\n"
    "              </type>\n"
    "              <documentation>\n"
    "                <xhtml:p>read row 1: slave 1, Holding Register 0-1, high byte first</xhtml:p>\n"
    "              </documentation>\n"
    "            </variable>\n"
    "            <variable name=\"R2_S5_IR4\" address=\"%IB5\">\n"
    "              <type>\n"
    "                <array>\n"
    "                  <dimension lower=\"1\" upper=\"2\"/>\n"
    "                  <baseType>\n"
    "                    <BYTE/>\n"
    "                  </baseType>\n"
    "                </array>\n"
    "              </type>\n"
    "              <documentation>\n"
    "                <xhtml:p>read row 2: slave 5, Input Register 4, bytes exchanged (Swap), as bytes: byte 5 is "
    "odd and has no word address</xhtml:p>\n"
    "              </documentation>\n"
    "            </variable>\n"
    "            <variable name=\"W1_S2_CS3\" address=\"%QX1.0\">\n"
    "              <type>\n"
    "                <BOOL/>\n"
    "              </type>\n"
    "              <documentation>\n"
    "                <xhtml:p>write row 1: slave 2, Coil Status 3</xhtml:p>\n"
    "              </documentation>\n"
    "            </variable>\n"
    "          </globalVars>\n"
    "        </resource>\n"
    "      </configuration>\n"
    "    </configurations>\n"
    "  </instances>\n"
    "</project>\n";

} // namespace tagtest
