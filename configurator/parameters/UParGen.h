#pragma once
// The communication-parameters dialog: edits the project's ParGen.xml in
// four collapsible groups whose rows follow the selected hardware type.
#include "parameters/ParGen.h"

#include <QDialog>
#include <optional>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace sintaro {

// Catalogue texts of the dialog alone; the captions it shares with the
// report are in ParGen.h, its check's messages in ParameterCheck.h.
namespace pargentext {
inline constexpr int kDescription = 401;      // "Set Communication Setting"
inline constexpr int kOkButton = 402;         // "OK"
inline constexpr int kCancelButton = 403;     // "Cancel"
inline constexpr int kOkHint = 404;           // "Confirm and Save the current configuration"
inline constexpr int kCancelHint = 405;       // "Exit and Discard the current configuration"
// The hints of the controls, each named after its caption in partext.
inline constexpr int kHardwareTypeHint = 410; // "Select the Hardware Typr to Use with this Configuration"
inline constexpr int kSerialHint = 413;
inline constexpr int kModbusBaudHint = 415;
inline constexpr int kParityHint = 417;
inline constexpr int kStopBitsHint = 419;
inline constexpr int kTimeoutHint = 421;
inline constexpr int kCyclicDelayHint = 423;
inline constexpr int kProtocolHint = 425;
inline constexpr int kWriteTypeHint = 429;
inline constexpr int kProfibusIdHint = 432;
inline constexpr int kProfibusBaudHint = 434;
inline constexpr int kBytesInHint = 436;
inline constexpr int kBytesOutHint = 438;
inline constexpr int kEnableErrorHint = 440;
inline constexpr int kContinuousErrorsHint = 442;
inline constexpr int kEnableDiagnosisHint = 444;
inline constexpr int kCancelDataHint = 446;
inline constexpr int kDiagnosisToZeroHint = 448;
inline constexpr int kAsyncRequestHint = 450;
inline constexpr int kAsyncStartInHint = 452;
inline constexpr int kAsyncStartOutHint = 454;
inline constexpr int kDeleteOnProfibusErrorHint = 456;
inline constexpr int kIpByteHints = 459;      // 459 to 462: "Insert First byte of IP Address" .. Fourth
inline constexpr int kMaskByteHints = 464;    // 464 to 467: "Insert First byte of SubNet Mask" .. Fourth
inline constexpr int kGatewayByteHints = 470; // 470 to 473: "Insert First byte of Default Gateway" .. Fourth
inline constexpr int kModbusOnlyWhileProfibusHint = 497;
inline constexpr int kDataBitsHint = 499;     // "Select the Data Bits, valid only for Modbus ASCII"
inline constexpr int kCopyDiagnosisHint = 501;
} // namespace pargentext

// One group of the dialog: a header that collapses and expands it, and a
// body whose controls sit at fixed positions.
class CollapsibleGroup : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 24;

    CollapsibleGroup(const QString &objectName, QWidget *parent);

    QWidget *body() const { return m_body; }
    QToolButton *header() const { return m_header; }

    void setCaption(const QString &caption);
    QString caption() const;

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // Height when expanded: the bottom of the lowest visible control plus
    // the header and a margin of 12.
    void setContentBottom(int bottom);
    int expandedHeight() const { return m_contentBottom + kHeaderHeight + 12; }
    // Height it takes in the container now.
    int currentHeight() const { return m_expanded ? expandedHeight() : kHeaderHeight; }

signals:
    void heightChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QToolButton *m_header;
    QWidget *m_body;
    bool m_expanded = true;
    int m_contentBottom = 0;
};

class TFParGen : public QDialog {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 460;
    static constexpr int kClientHeight = 700;
    static constexpr int kTitleHeight = 69;
    static constexpr int kButtonPanelHeight = 40;
    // One wheel line scrolls the groups by one parameter row.
    static constexpr int kScrollLinePixels = 28;

    explicit TFParGen(QWidget *parent = nullptr);

    // Loads the active project's ParGen.xml and shows the dialog modally.
    // A file that cannot be read or is not well-formed is reported and the
    // dialog does not open (the result is Rejected), so it is never
    // overwritten with values the user did not see.
    int execForProject();

    // Loads the file into the controls and lays them out; false (after the
    // message) when the file cannot be read.
    bool FormShow();

    void Set_Lang();
    void Order_TAB_Panels();
    void Order_TAB_Panels_920();
    void Move_GroupBoxs();
    void RePosition_Objects_920();
    void RePosition_Object_Hardware_Type();
    void RePosition_Object_Modbus_Master();
    void RePosition_Object_PROFIBUS();
    void RePosition_Object_Ethernet();

    // The values in the controls, and putting values into them.
    ParameterSet parameters() const;
    void setParameters(const ParameterSet &set);

    // Handles a wheel step at `globalPos`: false when the pointer lies
    // outside the group container's client area.
    bool FormMouseWheel(const QPoint &globalPos, int delta);

    // Panels and container.
    QWidget *P_Title;
    QWidget *P_Button;
    QScrollArea *CPG = nullptr;
    QWidget *CPG_Contents = nullptr;
    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;

    CollapsibleGroup *CP_Hardware_Type;
    CollapsibleGroup *CP_Modbus_Master;
    CollapsibleGroup *CP_PROFIBUS;
    CollapsibleGroup *CP_Ethernet;

    // Group 1.
    QLabel *L_HardwareType_HardwareType;
    QComboBox *CB_HardwareType_HardwareType;
    // Group 2.
    QLabel *L_ModbusMaster_Serial;
    QComboBox *CB_ModbusMaster_Serial;
    QLabel *L_ModbusMaster_Baudrate;
    QComboBox *CB_ModbusMaster_Baudrate;
    QLabel *L_ModbusMaster_Parity;
    QComboBox *CB_ModbusMaster_Parity;
    QLabel *L_ModbusMaster_StopBits;
    QComboBox *CB_ModbusMaster_StopBits;
    QLabel *L_ModbusMaster_DataBits;
    QComboBox *CB_ModbusMaster_DataBits;
    QLabel *L_ModbusMaster_TimeOut;
    QLineEdit *E_ModbusMaster_TimeOut;
    QLabel *L_ModbusMaster_CyclicDelay;
    QLineEdit *E_ModbusMaster_CyclicDelay;
    QLabel *L_ModbusMaster_Protocol;
    QComboBox *CB_ModbusMaster_Protocol;
    QLabel *L_ModbusMaster_WriteType;
    QComboBox *CB_ModbusMaster_WriteType;
    QCheckBox *CB_ModbusMaster_En_Modbus_On_PROFIBUS;
    // Group 3.
    QLabel *L_PROFIBUS_ID_Device;
    QLineEdit *E_PROFIBUS_ID_Device;
    QLabel *L_PROFIBUS_Baud;
    QComboBox *CB_PROFIBUS_Baud;
    QLabel *L_PROFIBUS_NByte_In;
    QLineEdit *E_PROFIBUS_NByte_In;
    QLabel *L_PROFIBUS_NByte_Out;
    QLineEdit *E_PROFIBUS_NByte_Out;
    QCheckBox *CB_PROFIBUS_En_Err_Diagnosis;
    QLabel *L_PROFIBUS_Err_Num_Count;
    QLineEdit *E_PROFIBUS_Err_Num_Count;
    QCheckBox *CB_PROFIBUS_Err_En_Diagnosis;
    QLineEdit *E_PROFIBUS_Diagnosis_Address;
    QCheckBox *CB_PROFIBUS_Err_En_Cancel_Data;
    QCheckBox *CB_PROFIBUS_Err_En_Set_To_Zero;
    QCheckBox *CB_PROFIBUS_Err_En_Copy_Data;
    QLineEdit *E_PROFIBUS_Err_En_Copy_Pos;
    QCheckBox *CB_PROFIBUS_En_Async_Req;
    QLabel *L_PROFIBUS_Async_Add_In;
    QLineEdit *E_PROFIBUS_Async_Add_In;
    QLabel *L_PROFIBUS_Async_Add_Out;
    QLineEdit *E_PROFIBUS_Async_Add_Out;
    QCheckBox *CB_PROFIBUS_Del_Modbus;
    // Group 4.
    QLabel *L_Ethernet_IP;
    QLabel *L_Ethernet_SM;
    QLineEdit *E_Ethernet_IP[4];
    QLineEdit *E_Ethernet_SM[4];
    QLineEdit *E_Ethernet_GAT[4];
    QLabel *L_Ethernet_Dots[9];
    QCheckBox *CB_Ethernet_En_GAT;

public slots:
    void Btn_OKClick();

public:
    // True when the controls hold other values than were loaded.
    bool hasUnsavedChanges() const;
    // Cancel, Escape and the window's close: after a change, asks first.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void createControls();
    void setTabOrder920();
    void layoutPanels();
    void stackGroups();
    int hardwareType() const;
    // The twelve address fields in the order the "." key walks them.
    QList<QLineEdit *> addressChain() const;
    bool addressKey(QLineEdit *field, QKeyEvent *event);
    QWidget *controlFor(Param id) const;
    std::optional<ParameterSet> m_shown; // as loaded
};

} // namespace sintaro
