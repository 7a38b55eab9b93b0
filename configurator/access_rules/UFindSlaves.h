#pragma once
// Find Slaves, beside Try in the rule editor: which slave IDs answer on the
// Modbus line, and at which baud rate and parity, found by the trial's own
// scan engine (the one sintaro-cli scan drives). A setting that answered
// goes into the project's parameters through the parameter file's own
// saver, after asking; the rule editor's next Try uses it.
#include "access_rules/PortDialog.h"
#include "modbus_trial/SlaveScan.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace sintaro {

class SerialPortBox;

// Catalogue texts of Find Slaves (beside those it shares with Try, the
// rule grids, the line settings and the trial's report).
namespace findtext {
inline constexpr int kTitle = 733;
inline constexpr int kPort = 734;
inline constexpr int kIds = 735;
inline constexpr int kBauds = 736;
inline constexpr int kParities = 737;
inline constexpr int kTimeout = 738;
inline constexpr int kStart = 739;
inline constexpr int kStartHint = 740;
inline constexpr int kBaud = 741;
inline constexpr int kParity = 742;
inline constexpr int kStopBits = 743;
inline constexpr int kAnswer = 744;
inline constexpr int kAnswerTime = 745;
inline constexpr int kPresent = 746;       // "present, exception %1"
inline constexpr int kUse = 747;
inline constexpr int kUseHint = 748;
inline constexpr int kUseQuestion = 839;   // "Change the project's line settings from %1 to %2?"
inline constexpr int kUsed = 849;          // "The project's line settings are now %1"
inline constexpr int kClose = 981;         // "Close"
} // namespace findtext

class TFFindSlaves : public PortDialog {
    Q_OBJECT
public:
    explicit TFFindSlaves(QWidget *parent = nullptr);

    // Reads the active project's line settings and sets the window up for
    // them, with `port` chosen when it is listed: the project's baud rate
    // and parity checked, IDs 1 to 247, the project's reply time-out (within
    // 1 to 10000 ms), the echo learnt from the line. False (after
    // the message) when the settings cannot be read.
    bool FormShow(const QString &port);
    // FormShow, then shown modally.
    int execForPort(const QString &port);
    void Set_Lang();

    // Start: every ID at every setting checked. False (after saying why)
    // when nothing runs.
    bool startScan();
    // Stop: ends the scan within the request on the line; the port is free.
    void stopScan();
    bool isScanning() const;
    // Use these settings: the selected result's baud rate, parity and stop
    // bits into ParGen.xml, after a Yes to the question that names the old
    // and the new settings. True when saved.
    bool useSelectedSettings();

    // The project's line as the scan takes it (and after Use, as saved).
    const trial::LineSettings &projectLine() const { return m_projectLine; }
    const trial::SlaveScan &scan() const { return m_scan; }

    QLabel *L_Scan_Port;
    SerialPortBox *CB_Scan_Port;
    QLabel *L_Scan_Ids;
    QSpinBox *E_Scan_First;
    QLabel *L_Scan_To;
    QSpinBox *E_Scan_Last;
    QLabel *L_Scan_Bauds;
    QList<QCheckBox *> CB_Scan_Baud;   // the converter's baud rates, in order
    QLabel *L_Scan_Parities;
    QList<QCheckBox *> CB_Scan_Parity; // no, even, odd parity
    QLabel *L_Scan_Stop_Bits;
    QLabel *L_Scan_Stop_Bits_Value;
    QLabel *L_Scan_Timeout;
    QSpinBox *E_Scan_Timeout;
    QLabel *L_Scan_Echo;
    QComboBox *CB_Scan_Echo;
    QProgressBar *PB_Scan;
    QLabel *L_Scan_Status;
    QTableWidget *ACG_Scan_Found;
    QLabel *L_Scan_Garbled;
    QPlainTextEdit *M_Scan_Hints;
    QPushButton *Btn_Scan_Start;
    QPushButton *Btn_Scan_Use;
    QPushButton *Btn_Close;

protected:
    // Stops the scan: every way out frees the port.
    void endPortWork() override;

private:
    void updateControls();
    void onSettingStarted(const trial::LineSettings &line, int index, int count);
    void onSlaveFound(const trial::ScanHit &hit);
    void showHit(int row, int index);
    void onScanFinished();
    void showFindings();
    void showProjectLine();

    trial::SlaveScan m_scan;
    trial::LineSettings m_projectLine;
    int m_firstId = 1;
    int m_lastId = 247;
};

} // namespace sintaro
