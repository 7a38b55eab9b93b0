#pragma once
// The update dialog: sends firmware and/or the active project's compiled
// configuration into the converter, through the serial updater or, for
// hardware with Ethernet, through the Ethernet update program.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace sintaro {

struct SerialPortEntry;
class TFImageResult;

// Catalogue texts of the update dialog.
namespace boottext {
inline constexpr int kSerialCaption = 800;       // "Update Device by Serial"
inline constexpr int kSerialDescription = 801;   // "Update Device Using the Serial Port"
inline constexpr int kEthernetCaption = 802;     // "Update Device by Ethernet (UDP)"
inline constexpr int kEthernetDescription = 803; // "Update Device Using the Ethernet Port"
inline constexpr int kIpAddressLabel = 806;      // "Insert the IP Address of Device"
inline constexpr int kComPortLabel = 807;        // "Select the COM Port for the Update"
inline constexpr int kOptionsLabel = 814;        // "Select Update Options"
inline constexpr int kFirmwareAndImage = 815;    // "Firmware + Configuration"
inline constexpr int kFirmwareOnly = 816;        // "Firmware"
inline constexpr int kImageOnly = 817;           // "Configuration"
inline constexpr int kReadBack = 818;            // "Read Back"
inline constexpr int kCancelButton = 819;        // "Cancel"
inline constexpr int kUpdateButton = 820;        // "Execute Update Firmware"
inline constexpr int kIp1Hint = 821;             // "Insert first byte of IP Address"
inline constexpr int kIp2Hint = 822;             // "Insert second byte of IP Address"
inline constexpr int kIp3Hint = 823;             // "Insert third byte of IP Address"
inline constexpr int kIp4Hint = 824;             // "Insert fourth byte of IP Address"
inline constexpr int kComPortHint = 825;         // "Select the COM Port to use for the Update"
inline constexpr int kComListHint = 827;         // "Update COM Ports List"
inline constexpr int kOptionsHint = 832;         // "Select the operation to do in update"
inline constexpr int kReadBackHint = 833;        // "Enable or disable the possibility to read back ..."
inline constexpr int kCancelHint = 834;          // "Exit without to do the Update"
inline constexpr int kUpdateHint = 835;          // "Start the update of Device"
inline constexpr int kDeviceNotFound = 836;      // "Device Not Found!"
inline constexpr int kCheckIpAddress = 837;      // "Error!!! Check the Ip Address"
} // namespace boottext

class TFBoot : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 449;
    static constexpr int kTitleHeight = 69;
    static constexpr int kSerialHeight = 51;
    static constexpr int kIpAddressHeight = 49;
    static constexpr int kOptionsHeight = 72;
    static constexpr int kButtonHeight = 40;

    explicit TFBoot(QWidget *parent = nullptr);
    ~TFBoot() override;

    // Set by the caller before the dialog is shown: 0 serial, 1 Ethernet.
    int Form_Type = 0;
    // The last echo result: 0 none yet, 1 a reply with data, 2 time-out.
    int ping_res = 0;

    // What happens each time the dialog is shown (called by showEvent).
    void FormShow();
    void Set_Lang();
    void update_ComPort();
    // Fills the port list: each entry shows the port's name and, beside it
    // and as its hint, what is known of the device; the name alone is what
    // the updater is given.
    void showPorts(const QList<SerialPortEntry> &ports);
    // The plain name of the chosen port ("" when the list is empty).
    QString chosenPort() const;
    // `s_opt` followed by the step tokens of the chosen option and read-back.
    QString Update_Options(const QString &s_opt) const;
    // Two answered echo requests within the time budget: true.
    bool Send_Ping();
    // The echo client's report: `dataBytes` of the reply, 0 for a time-out.
    void PingReply(int dataBytes);
    // Writes Ethernet_Update.xml beside the program; false (reported) when
    // the file cannot be written.
    bool Compile_XML_Parameter();

    // The four address fields joined by ".", as typed.
    QString ipAddressText() const;
    // The parameter text for the serial updater from the dialog's choices.
    QString serialParameters() const;

    QWidget *P_Title, *P_Serial, *P_IP_Address, *P_Options, *P_Button;
    QLabel *L_SW_Code, *L_SW_Desc;
    QLabel *L_COM_Port;
    QComboBox *CB_COM_Port;
    QPushButton *Btn_COM_List;
    QLabel *L_IP_Address;
    QLineEdit *E_IP1, *E_IP2, *E_IP3, *E_IP4;
    QLabel *L_Update_Option;
    QComboBox *CB_Update_Options;
    QCheckBox *CB_Update_Option_Read_Back;
    QPushButton *Btn_Cancel, *Btn_Update;
    // The active project against a converter's image read into a file.
    QPushButton *Btn_Compare;
    // Compares with `file` and shows the result window; false (reported)
    // when the project or the file cannot be read.
    // `sourceName` names the image in the result window: the file name when empty.
    bool compareWithFile(const QString &file, const QString &sourceName = QString());
    // Reads the configuration area of the converter on the listed port
    // `port` through the serial updater and compares with it; false
    // (reported with the updater's cause) when the read fails.
    bool compareWithDevice(const QString &port);
    TFImageResult *resultWindow() const { return m_result; }

public slots:
    void Btn_COM_ListClick();
    void Btn_UpdateClick();
    void Btn_CompareClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The "." key in the address fields: jump to the next field, never typed.
    bool KeyPress(QLineEdit *field, const QString &typed);
    void stackPanels(QWidget *middle);
    void setBusy(bool busy);

    bool m_busy = false;
    TFImageResult *m_result = nullptr;
    QString m_pingError; // why the last echo test could not be made
};

} // namespace sintaro
