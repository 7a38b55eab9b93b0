/*
 * Builds throwaway project folders for the image tests. TestProject owns a QTemporaryDir that
 * holds an empty bin subfolder, and its parGen, sdo and diagnosis methods turn lists of name/value
 * pairs into the three XML files, each ending with the same SW_VERSION comment. The lists come
 * from newProjectParameters, readRow and writeRow, which supply defaults, passed through
 * withChanges, which overrides, drops or appends entries so that a test states only what differs.
 * Values go through escaped before they reach element text or attributes, but names are inserted
 * as they stand.
 */
#pragma once
// Writes project files into a temporary folder, as the editors would store
// them (or as a user might have edited them by hand).
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace imagetest {

using Fields = QList<QPair<QString, QString>>;

// The ampersand is replaced first so that the ampersands added by the later replacements are not
// escaped again: "<" becomes "&lt;", not "&amp;lt;". Quotes are escaped because sdo puts values
// inside double-quoted attributes.
inline QString escaped(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

// The 40 elements of a new project, in their file order.
inline Fields newProjectParameters(int hardwareType)
{
    // The order matters because parGen writes the elements in list order. Only Hardware_Type
    // depends on the argument; the other 39 values are fixed strings.
    return {{"Hardware_Type", QString::number(hardwareType)},
            {"Ser_Type", "0"},
            {"Ser_Baud", "7"},
            {"Ser_Par", "0"},
            {"Ser_StopBits", "0"},
            {"Ser_DataBits", "1"},
            {"Ser_TO", "1000"},
            {"Ser_CD", "100"},
            {"Ser_Prot", "0"},
            {"Ser_Write_Mode", "0"},
            {"Ser_Enable_Modbus_PROFIBUS_Active", "0"},
            {"Profi_ID", "1"},
            {"Profi_Baud", "10"},
            {"Profi_NB_IN", "244"},
            {"Profi_NB_OUT", "244"},
            {"Profi_Enable_Error", "0"},
            {"Profi_Num_Cont_Err", "3"},
            {"Profi_Enable_Diagnosis", "0"},
            {"Profi_Enable_Cancel_Data", "0"},
            {"Profi_Diagnosis_Zero", "0"},
            {"Profi_Diagnosis_Copy_Array", "0"},
            {"Profi_Diagnosis_Copy_Array_Position", "100"},
            {"Profi_Enable_Async_Mod_Req", "0"},
            {"Profi_Async_Req_Start_IN", "0"},
            {"Profi_Async_Req_Start_OUT", "0"},
            {"Del_Modbus_on_PROFI_error", "0"},
            {"Profi_Enable_Error_Address", "0"},
            {"Ethernet_IP1", "192"},
            {"Ethernet_IP2", "168"},
            {"Ethernet_IP3", "0"},
            {"Ethernet_IP4", "10"},
            {"Ethernet_SM1", "255"},
            {"Ethernet_SM2", "255"},
            {"Ethernet_SM3", "255"},
            {"Ethernet_SM4", "0"},
            {"Ethernet_GAT1", "192"},
            {"Ethernet_GAT2", "168"},
            {"Ethernet_GAT3", "0"},
            {"Ethernet_GAT4", "1"},
            {"Ethernet_EN_GAT", "0"}};
}

// Replaces the named fields; a null value removes the field.
inline Fields withChanges(Fields fields, const Fields &changes)
{
    // Changes are applied one after another, so a later change to the same name wins. A name that
    // is not present is appended after the defaults, or ignored when its value is null.
    for (const auto &change : changes) {
        bool found = false;
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (fields[i].first == change.first) {
                found = true;
                // isNull separates QString(), which removes the field, from "", which keeps the
                // field with an empty value.
                if (change.second.isNull())
                    fields.removeAt(i);
                else
                    fields[i].second = change.second;
                // Only the first field with that name is changed; the break also keeps removeAt
                // from disturbing the loop index.
                break;
            }
        }
        if (!found && !change.second.isNull())
            fields.append(change);
    }
    return fields;
}

// A read rule with every attribute the editor writes.
inline Fields readRow(const Fields &changes = {})
{
    // Bit and Mnemonic are empty but not null, so sdo still writes them as empty attributes.
    return withChanges({{"Enable", "Y"},
                        {"Slave_ID", "1"},
                        {"Type", "Holding Register"},
                        {"Address_Mod", "0"},
                        {"NPoint", "1"},
                        {"PollTime", "1000"},
                        {"MaxError", "0"},
                        {"Address_Profi", "0"},
                        {"Bit", ""},
                        {"Swap", "N"},
                        {"Mnemonic", ""}},
                       changes);
}

// Compared with readRow, this adds OnChange, OnCMD and ForceF15F16, and PollTime defaults to 0
// instead of 1000.
inline Fields writeRow(const Fields &changes = {})
{
    return withChanges({{"Enable", "Y"},
                        {"Slave_ID", "1"},
                        {"Type", "Holding Register"},
                        {"Address_Mod", "0"},
                        {"NPoint", "1"},
                        {"PollTime", "0"},
                        {"OnChange", "N"},
                        {"OnCMD", "N"},
                        {"MaxError", "0"},
                        {"Address_Profi", "0"},
                        {"Bit", ""},
                        {"Swap", "N"},
                        {"ForceF15F16", "N"},
                        {"Mnemonic", ""}},
                       changes);
}

// The folder and everything written into it exist only as long as the object, because the
// QTemporaryDir member removes them when it is destroyed.
class TestProject {
public:
    // bin is created up front so that compile can write bin/bank.bin, the path that bankFile
    // returns.
    TestProject() { QDir(m_dir.path()).mkdir(QStringLiteral("bin")); }

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString bankFile() const { return file(QStringLiteral("bin/bank.bin")); }

    // WriteOnly truncates an existing file. If the file cannot be opened, nothing is written and
    // nothing is reported.
    void write(const QString &name, const QByteArray &content) const
    {
        QFile f(file(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(content);
    }

    // Each pair becomes <name>value</name> under Par_Gen, in list order. The name parameter lets a
    // test write the same content under another file name.
    void parGen(const Fields &elements, const QString &name = QStringLiteral("ParGen.xml")) const
    {
        QString xml = QStringLiteral("<Par_Gen>");
        for (const auto &e : elements)
            xml += QStringLiteral("<%1>%2</%1>").arg(e.first, escaped(e.second));
        xml += QStringLiteral("</Par_Gen><!--SW_VERSION = 2.110-->");
        write(name, xml.toUtf8());
    }

    // Read rows go under ProfiBUS_IN and write rows under ProfiBUS_OUT, each as a self-closing row
    // element with its attributes in Fields order. For example, readRow({{"Slave_ID", "2"}})
    // yields <row Enable="Y" Slave_ID="2" ... Mnemonic=""/>.
    void sdo(const QList<Fields> &readRows, const QList<Fields> &writeRows,
             const QString &name = QStringLiteral("sdo.xml")) const
    {
        auto rows = [](const QList<Fields> &list) {
            QString xml;
            for (const Fields &row : list) {
                xml += QStringLiteral("<row");
                for (const auto &a : row)
                    xml += QStringLiteral(" %1=\"%2\"").arg(a.first, escaped(a.second));
                xml += QStringLiteral("/>");
            }
            return xml;
        };
        write(name, (QStringLiteral("<Serial_to_ProfiBus><ProfiBUS_IN>") + rows(readRows)
                     + QStringLiteral("</ProfiBUS_IN><ProfiBUS_OUT>") + rows(writeRows)
                     + QStringLiteral("</ProfiBUS_OUT></Serial_to_ProfiBus><!--SW_VERSION = 2.110-->"))
                        .toUtf8());
    }

    // IDs are written as text, so a test can also store IDs that are not numbers.
    void diagnosis(const QStringList &ids, const QString &name = QStringLiteral("diagnosis.xml")) const
    {
        QString xml = QStringLiteral("<Modbus_IDs>");
        for (const QString &id : ids)
            xml += QStringLiteral("<ID>%1</ID>").arg(escaped(id));
        xml += QStringLiteral("</Modbus_IDs><!--SW_VERSION = 2.110-->");
        write(name, xml.toUtf8());
    }

private:
    QTemporaryDir m_dir;
};

} // namespace imagetest
