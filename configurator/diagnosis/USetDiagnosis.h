#pragma once
// The error/diagnosis dialog: which Modbus slaves are reported in the
// PROFIBUS diagnosis data, and in which order.
#include <QDialog>
#include <QStringList>

class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

namespace sintaro {

// Catalogue texts of the dialog; the caption and the column heads are in
// DiagnosisList.h.
namespace diagnosisdialogtext {
inline constexpr int kDescription = 701;  // "Set Error / Diagnosis"
inline constexpr int kOkButton = 702;     // "OK"
inline constexpr int kCancelButton = 703; // "Cancel"
inline constexpr int kOkHint = 704;       // "Confirm and save the Set Error / Diagnosis"
inline constexpr int kCancelHint = 705;   // "Exit without save the Set Error / Diagnosis"
} // namespace diagnosisdialogtext

class TFSetDiagnosis : public QDialog {
    Q_OBJECT
public:
    explicit TFSetDiagnosis(QWidget *parent = nullptr);

    // Loads File_Diagnosis and shows the dialog modally. A file that cannot
    // be read, is not well-formed or holds more than 64 entries is reported
    // and the dialog does not open (result Rejected): a broken file is never
    // replaced by a partial table.
    int execForProject();

    void Set_Lang();
    // Fills the table from File_Diagnosis; false with `error` when the file
    // cannot be used (the table is then left empty and OK is disabled).
    bool FormShow(QString *error);
    // True when every counted entry is a slave address; otherwise shows the
    // message for the first faulty row and returns false.
    bool Controllo_dati();
    void Btn_OKClick();

    // The texts of column 1, rows 1 to 64.
    QStringList entries() const;

    QWidget *P_Title;
    QLabel *L_SW_Code;
    QLabel *L_SW_Desc;
    QTableWidget *ASG;
    QWidget *P_Buttons;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;

    // True when the list holds other IDs than were loaded.
    bool hasUnsavedChanges() const;
    // Cancel, Escape and the window's close: after a change, asks first.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void commitOpenEditor();
    bool m_loadedForShowing = false;
    QStringList m_shown; // the entries as loaded
};

} // namespace sintaro
