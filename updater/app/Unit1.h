#pragma once
// The updater's window: three status lines and a progress bar over the
// automatic sequence, or, when started without parameters, the service
// panel, which reads a device's image or firmware into a file.
#include "AutoUpdate.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

class TFUpdate : public QWidget {
    Q_OBJECT
public:
    enum class Startup { Service, Automatic, No_Update };

    explicit TFUpdate(const Update_Parameters &parameters, QWidget *parent = nullptr);
    ~TFUpdate() override;

    // Decides the start-up case, lays out the matching panel and, in the
    // automatic case, arms the start timer.
    Startup FormCreate();
    void Show_Status(Init_Status init, Line_Status firmware, Line_Status project);

    UpdateSequence *Sequence() { return &m_sequence; }
    // The line under the progress bar: why a line failed, and "finished"
    // once the sequence has ended. The whole text is also its tool tip.
    QString Cause_Text() const { return m_causeText; }

    static QColor Init_Colour(Init_Status status);
    static QColor Line_Colour(Line_Status status);
    static const char *No_Update_Text();
    // The error box of the third start-up case; returns when it is closed.
    static void Show_No_Update_Message(QWidget *parent);

    // Service panel. The ports come from the system and from the linked
    // ports folder (PORTS beside the program unless set otherwise).
    void Set_Linked_Ports_Folder(const QString &folder) { m_linkedFolder = folder; }
    void Refresh_Ports();
    // Asks where to save a read; returns the file, or nothing when the user
    // cancels. A save-file dialog unless replaced (tests answer it).
    using Save_Question = std::function<QString(QWidget *parent, const QString &caption, const QString &proposal)>;
    void Set_Save_Question(Save_Question ask) { m_askSave = std::move(ask); }
    // The running or last read of the service panel; null before the first.
    UpdateSequence *Service_Sequence() { return m_service.get(); }
    void Btn_Read_ImageClick();
    void Btn_Read_FirmwareClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *addLabel(QWidget *panel, const QString &text, int x, int y, bool bold,
                     const char *name = nullptr);
    void Show_Cause();
    void Build_Service_Panel();
    void Service_Read(bool image);
    void Show_Service_Status();
    void Set_Service_Busy(bool busy);

    UpdateSequence m_sequence;
    QWidget *P_Service = nullptr;
    QWidget *P_Auto = nullptr;
    QLabel *LInit = nullptr;
    QLabel *LFirm = nullptr;
    QLabel *LProj = nullptr;
    QProgressBar *GPB = nullptr;
    QLabel *L_Cause = nullptr;
    QString m_causeText;

    QComboBox *CB_COM_Port = nullptr;
    QPushButton *Btn_Refresh = nullptr;
    QPushButton *Btn_Read_Image = nullptr;
    QPushButton *Btn_Read_Firmware = nullptr;
    QLabel *L_Status = nullptr;
    QProgressBar *GPB_Service = nullptr;
    QLabel *L_Service_Cause = nullptr;
    QString m_linkedFolder;
    Save_Question m_askSave;
    std::unique_ptr<UpdateSequence> m_service;
    QString m_serviceFile;
    bool m_serviceImage = false;
};
