#pragma once
// Expected GSD files. The fixtures are whole files written by hand for the
// test vendor below; for the build's own vendor the header lines and the
// ident line are swapped for ones written here from the build's settings.
#include "TestSupport.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

namespace gsdtest {

inline QString fixturePath(const QString &name)
{
    return QStringLiteral(TEST_FIXTURE_DIR "/") + name;
}

inline QByteArray fixture(const QString &name)
{
    const QByteArray bytes = testsupport::readAll(fixturePath(name));
    if (bytes.isEmpty())
        qWarning("missing fixture %s", qPrintable(name));
    return bytes;
}

// A header line of 85 characters: ";*", the content in 82, "*".
inline QByteArray frame(const QByteArray &content)
{
    QByteArray line = ";*" + content;
    while (line.size() < 84)
        line += ' ';
    return line + '*';
}

// The fixture's text with the build's vendor lines and ident number.
inline QByteArray withBuildVendor(const QByteArray &fixtureText)
{
    QList<QByteArray> lines = fixtureText.split('\n'); // each keeps its '\r'
    const QByteArray indent(11, ' ');
    const QList<QByteArray> vendor = {
        frame(QByteArray(" Vendor:   ") + GSD_BUILD_VENDOR_NAME),
        frame(indent + GSD_BUILD_VENDOR_STREET),
        frame(indent + GSD_BUILD_VENDOR_TOWN),
        frame(indent + GSD_BUILD_VENDOR_REGION),
        frame(indent + "Tel. : " + GSD_BUILD_VENDOR_TEL),
        frame(indent + "FAX. : " + GSD_BUILD_VENDOR_FAX),
        frame(indent + "eMail: " + GSD_BUILD_VENDOR_EMAIL),
    };
    for (int i = 0; i < vendor.size(); ++i)
        lines[4 + i] = vendor[i] + '\r';
    QByteArray ident = QByteArray(GSD_BUILD_IDENT_NUMBER).toUpper();
    if (ident.startsWith("0X"))
        ident = ident.mid(2);
    while (ident.size() < 4)
        ident.prepend('0');
    for (QByteArray &line : lines) {
        if (line.startsWith("Ident_Number = "))
            line = "Ident_Number = 0x" + ident + '\r';
    }
    return lines.join('\n');
}

// A ParGen.xml as the parameters dialog writes it, with the two sizes only
// where given.
inline QByteArray parGen(const QByteArray &sizeElements)
{
    return "<ParGen><Hardware_Type>0</Hardware_Type><Profi_ID>3</Profi_ID>" + sizeElements
           + "<Profi_Enable_Error>0</Profi_Enable_Error></ParGen><!--SW_VERSION = 2.110-->";
}

inline QByteArray parGen(int NI, int NO)
{
    return parGen("<Profi_NB_IN>" + QByteArray::number(NI) + "</Profi_NB_IN><Profi_NB_OUT>"
                  + QByteArray::number(NO) + "</Profi_NB_OUT>");
}

} // namespace gsdtest
