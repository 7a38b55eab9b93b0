/*
 * Builds the updater's dialog with two hidden panels, of which FormCreate shows one. The automatic
 * panel mirrors m_sequence through its signals, while the service panel runs a separate
 * UpdateSequence for each read. A service read goes from the port combo and the save question
 * through Check_Save_Target to a fresh sequence; that sequence's Finished signal hands the port
 * back and re-enables the controls. Both sequences are stopped when the window closes or is
 * destroyed, so their ports are released. Layout uses fixed pixel geometry, and the chosen panel's
 * size becomes the window's fixed size.
 */
#include "Unit1.h"

#include "PortList.h"
#include "SafeSave.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

// Sets the text and the label's own text colour. The palette change affects only this label.
static void setLine(QLabel *label, const QString &text, const QColor &colour)
{
    label->setText(text);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

// Both panels are built here but stay hidden until FormCreate picks one of them.
TFUpdate::TFUpdate(const Update_Parameters &parameters, QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_sequence(parameters)
{
    setObjectName(QStringLiteral("FUpdate"));
    setWindowTitle(QStringLiteral("CF40877 Serial Update"));
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(11);
    setFont(f);

    P_Service = new QWidget(this);
    P_Service->setObjectName(QStringLiteral("P_Service"));
    P_Service->setGeometry(0, 0, 442, 237);
    P_Service->hide();
    Build_Service_Panel();

    P_Auto = new QWidget(this);
    P_Auto->setObjectName(QStringLiteral("P_Auto"));
    P_Auto->setGeometry(0, 0, 402, 162);
    P_Auto->hide();
    addLabel(P_Auto, QStringLiteral("INIT :"), 24, 28, false);
    addLabel(P_Auto, QStringLiteral("FIRMWARE :"), 24, 54, false);
    addLabel(P_Auto, QStringLiteral("PROJECT :"), 24, 80, false);
    LInit = addLabel(P_Auto, QString(), 130, 28, true, "LInit");
    LFirm = addLabel(P_Auto, QString(), 130, 54, true, "LFirm");
    LProj = addLabel(P_Auto, QString(), 130, 80, true, "LProj");
    QLabel *version = addLabel(P_Auto, QStringLiteral("Ver. ") + QLatin1String(Updater_Version), 0, 4, false, "L_Version");
    version->adjustSize();
    // Right-aligns the label within the 402-pixel panel; adjustSize is called first to get the
    // width. For example, a 60-pixel label lands at x = 336.
    version->move(402 - version->width() - 6, 4);
    GPB = new QProgressBar(P_Auto);
    GPB->setObjectName(QStringLiteral("GPB"));
    GPB->setRange(0, 100);
    GPB->setValue(0);
    GPB->setTextVisible(false);
    GPB->setGeometry(24, 116, 354, 20);
    L_Cause = new QLabel(P_Auto);
    L_Cause->setObjectName(QStringLiteral("L_Cause"));
    L_Cause->setGeometry(24, 140, 354, 18);

    // Finished and Cause_Shown both lead to Show_Cause, so the cause line gains its "finished"
    // prefix when the sequence ends.
    connect(&m_sequence, &UpdateSequence::Status_Shown, this, &TFUpdate::Show_Status);
    connect(&m_sequence, &UpdateSequence::Progress, GPB, &QProgressBar::setValue);
    connect(&m_sequence, &UpdateSequence::Cause_Shown, this, &TFUpdate::Show_Cause);
    connect(&m_sequence, &UpdateSequence::Finished, this, &TFUpdate::Show_Cause);
}

void TFUpdate::Show_Cause()
{
    // Every cause so far, oldest first: the first one usually explains the
    // rest. The three status lines keep their fixed texts.
    QString text = m_sequence.Causes.join(QStringLiteral("; "));
    // Once the sequence is finished, the text gets a prefix. Causes a and b give "finished: a; b",
    // and no causes give "finished".
    if (m_sequence.Is_Finished())
        text = text.isEmpty() ? QStringLiteral("finished") : QStringLiteral("finished: ") + text;
    m_causeText = text;
    L_Cause->setToolTip(text);
    // The label shows the text cut to its width with an ellipsis. The full text stays in the tool
    // tip and in m_causeText for Cause_Text.
    L_Cause->setText(L_Cause->fontMetrics().elidedText(text, Qt::ElideRight, L_Cause->width()));
    // repaint draws at once rather than waiting for the event loop, and only while the window is
    // shown.
    if (isVisible())
        L_Cause->repaint();
}

TFUpdate::~TFUpdate()
{
    // The service read is stopped before the automatic sequence. m_service is null when no read
    // was ever started.
    if (m_service)
        m_service->Stop();
    m_sequence.Stop();
}

void TFUpdate::Build_Service_Panel()
{
    // The linked folder and the file dialog set here are defaults. They can be replaced through
    // Set_Linked_Ports_Folder and Set_Save_Question before the next Refresh_Ports or read.
    m_linkedFolder = Linked_Ports_Folder();
    m_askSave = [](QWidget *parent, const QString &caption, const QString &proposal) {
        return QFileDialog::getSaveFileName(parent, caption, proposal,
                                            QStringLiteral("Binary files (*.bin);;All files (*)"));
    };
    addLabel(P_Service, QStringLiteral("PORT :"), 16, 20, false);
    CB_COM_Port = new QComboBox(P_Service);
    CB_COM_Port->setObjectName(QStringLiteral("CB_COM_Port"));
    CB_COM_Port->setGeometry(110, 16, 236, 24);
    Btn_Refresh = new QPushButton(QStringLiteral("Refresh"), P_Service);
    Btn_Refresh->setObjectName(QStringLiteral("Btn_Refresh"));
    Btn_Refresh->setGeometry(352, 16, 74, 24);
    Btn_Read_Image = new QPushButton(QStringLiteral("Read Image..."), P_Service);
    Btn_Read_Image->setObjectName(QStringLiteral("Btn_Read_Image"));
    Btn_Read_Image->setGeometry(16, 56, 200, 28);
    Btn_Read_Firmware = new QPushButton(QStringLiteral("Read Firmware..."), P_Service);
    Btn_Read_Firmware->setObjectName(QStringLiteral("Btn_Read_Firmware"));
    Btn_Read_Firmware->setGeometry(226, 56, 200, 28);
    addLabel(P_Service, QStringLiteral("STATUS :"), 16, 104, false);
    L_Status = addLabel(P_Service, QString(), 110, 104, true, "L_Status");
    L_Status->setGeometry(110, 104, 316, 18);
    GPB_Service = new QProgressBar(P_Service);
    GPB_Service->setObjectName(QStringLiteral("GPB_Service"));
    GPB_Service->setRange(0, 100);
    GPB_Service->setValue(0);
    GPB_Service->setTextVisible(false);
    GPB_Service->setGeometry(16, 134, 410, 20);
    L_Service_Cause = new QLabel(P_Service);
    L_Service_Cause->setObjectName(QStringLiteral("L_Service_Cause"));
    L_Service_Cause->setGeometry(16, 162, 410, 60);
    L_Service_Cause->setWordWrap(true);
    L_Service_Cause->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The cause label is selectable so that a long reason can be copied.
    L_Service_Cause->setTextInteractionFlags(Qt::TextSelectableByMouse);
    connect(Btn_Refresh, &QPushButton::clicked, this, &TFUpdate::Refresh_Ports);
    connect(Btn_Read_Image, &QPushButton::clicked, this, &TFUpdate::Btn_Read_ImageClick);
    connect(Btn_Read_Firmware, &QPushButton::clicked, this, &TFUpdate::Btn_Read_FirmwareClick);
}

void TFUpdate::Refresh_Ports()
{
    // Keeps the device path of the current entry, so the same port is chosen again after the list
    // is rebuilt, even if its text changed.
    const QString current = CB_COM_Port->currentData().toString();
    CB_COM_Port->clear();
    for (const Port_Entry &port : List_Ports(m_linkedFolder)) {
        // Adapters of one kind differ only in their serial number: show it.
        const QString details = Port_Details(port);
        CB_COM_Port->addItem(details.isEmpty() ? port.Name : QStringLiteral("%1 (%2)").arg(port.Name, details),
                             port.Device_Path);
        CB_COM_Port->setItemData(CB_COM_Port->count() - 1, port.Device_Path, Qt::ToolTipRole);
    }
    // When that port is gone, findData returns -1 and the combo keeps the first entry it took
    // while refilling.
    const int again = CB_COM_Port->findData(current);
    if (again >= 0)
        CB_COM_Port->setCurrentIndex(again);
    // With no ports, both reads are disabled and the panel says why.
    const bool any = CB_COM_Port->count() > 0;
    Btn_Read_Image->setEnabled(any);
    Btn_Read_Firmware->setEnabled(any);
    if (!any)
        L_Service_Cause->setText(QStringLiteral("No serial port found. Plug in the adapter and press Refresh."));
}

void TFUpdate::Btn_Read_ImageClick()
{
    Service_Read(true);
}

void TFUpdate::Btn_Read_FirmwareClick()
{
    Service_Read(false);
}

void TFUpdate::Set_Service_Busy(bool busy)
{
    CB_COM_Port->setEnabled(!busy);
    Btn_Refresh->setEnabled(!busy);
    // Reads become possible again only when not busy and when a port is listed.
    Btn_Read_Image->setEnabled(!busy && CB_COM_Port->count() > 0);
    Btn_Read_Firmware->setEnabled(!busy && CB_COM_Port->count() > 0);
}

void TFUpdate::Service_Read(bool image)
{
    // A click while a read is running is ignored.
    if (m_service && !m_service->Is_Finished())
        return; // one read at a time
    const QString port = CB_COM_Port->currentData().toString();
    if (port.isEmpty())
        return;
    const QString caption = image ? QStringLiteral("Save the device's configuration image")
                                  : QStringLiteral("Save the device's firmware");
    const QString proposal = QDir::home().filePath(image ? QStringLiteral("device-image.bin")
                                                         : QStringLiteral("device-firmware.bin"));
    // With no save question set, there is no file, just as if the user had cancelled.
    const QString file = m_askSave ? m_askSave(this, caption, proposal) : QString();
    if (file.isEmpty())
        return;
    GPB_Service->setValue(0);
    QString why;
    // The target is checked before any port is opened, so a link, a folder or a missing folder
    // fails at once. The status line then shows the error text of the area that was asked for; the
    // flag is true for firmware.
    if (!Check_Save_Target(file, &why)) {
        setLine(L_Status, Line_Status_Text(Line_Status::Error, !image), Line_Colour(Line_Status::Error));
        L_Service_Cause->setText(why);
        return;
    }
    Update_Parameters parameters;
    parameters.Any_Parameter = true;
    parameters.Port = port;
    (image ? parameters.Read_Image_File : parameters.Read_Firmware_File) = file;
    // The unique_ptr then destroys the last read, and with it go the connections made to that
    // object.
    if (m_service)
        m_service->Stop(); // the port of the last read is closed already; be sure
    m_service = std::make_unique<UpdateSequence>(parameters);
    m_serviceFile = file;
    m_serviceImage = image;
    L_Service_Cause->clear();
    connect(m_service.get(), &UpdateSequence::Status_Shown, this, &TFUpdate::Show_Service_Status);
    connect(m_service.get(), &UpdateSequence::Progress, GPB_Service, &QProgressBar::setValue);
    // Causes appear one per line in the wrapping label, unlike the "; " separator of the automatic
    // panel.
    connect(m_service.get(), &UpdateSequence::Cause_Shown, this, [this] {
        L_Service_Cause->setText(m_service->Causes.join(QLatin1Char('\n')));
    });
    connect(m_service.get(), &UpdateSequence::Finished, this, [this] {
        // The port is given back at once: another adapter may be read next.
        m_service->Stop();
        Set_Service_Busy(false);
        // "Saved to" appears only when every requested line ended well; otherwise the causes
        // already shown stay.
        if (m_service->Every_Requested_Line_OK())
            L_Service_Cause->setText(QStringLiteral("Saved to %1").arg(QDir::toNativeSeparators(m_serviceFile)));
    });
    Set_Service_Busy(true);
    m_service->Auto_Update();
}

void TFUpdate::Show_Service_Status()
{
    // One status line: the INIT line while it fails or waits, then the line
    // of the area being read.
    const UpdateSequence &s = *m_service;
    if (s.Init_Line != Init_Status::Ready) {
        setLine(L_Status, Init_Status_Text(s.Init_Line), Init_Colour(s.Init_Line));
        return;
    }
    // An image read follows the project line and a firmware read follows the firmware line. The
    // text flag is true only for firmware.
    const Line_Status line = m_serviceImage ? s.Project_Line : s.Firmware_Line;
    setLine(L_Status, Line_Status_Text(line, !m_serviceImage), Line_Colour(line));
}

QLabel *TFUpdate::addLabel(QWidget *panel, const QString &text, int x, int y, bool bold,
                           const char *name)
{
    auto *label = new QLabel(text, panel);
    if (name)
        label->setObjectName(QLatin1String(name));
    QFont f = font();
    f.setBold(bold);
    label->setFont(f);
    // Bold labels hold values and get 250 pixels; captions get 100. All labels are 18 pixels high
    // and use the window's font.
    label->setGeometry(x, y, bold ? 250 : 100, 18);
    return label;
}

TFUpdate::Startup TFUpdate::FormCreate()
{
    const Update_Parameters &p = m_sequence.Parameters;
    QWidget *panel = nullptr;
    Startup startup;
    // No parameters at all open the service panel, and a write of firmware or image opens the
    // automatic panel. Any other set of parameters shows no panel and starts nothing.
    if (!p.Any_Parameter) {
        panel = P_Service;
        startup = Startup::Service;
    } else if (p.Write_Firmware || p.Write_Image) {
        panel = P_Auto;
        startup = Startup::Automatic;
    } else {
        return Startup::No_Update;
    }
    panel->show();
    // The window takes the panel's size, 442 by 237 for service or 402 by 162 for automatic. It is
    // centred on the primary screen's free area when a screen exists.
    setFixedSize(panel->size());
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Only the automatic case starts m_sequence. The service panel fills its port list and then
    // waits for a click.
    if (startup == Startup::Automatic) {
        GPB->setValue(0);
        m_sequence.Start();
    } else {
        Refresh_Ports();
    }
    return startup;
}

// Both failures are red, ready is bright green and waiting is black. A value outside the enum gets
// an invalid colour.
QColor TFUpdate::Init_Colour(Init_Status status)
{
    switch (status) {
    case Init_Status::Waiting: return QColor(0x00, 0x00, 0x00);
    case Init_Status::Ready: return QColor(0x00, 0xFF, 0x00);
    case Init_Status::Not_Found:
    case Init_Status::Protection: return QColor(0xFF, 0x00, 0x00);
    }
    return QColor();
}

// Writing is dark green and done is bright green, reading is blue and unused is grey. The four
// failure states are red.
QColor TFUpdate::Line_Colour(Line_Status status)
{
    switch (status) {
    case Line_Status::Not_Used: return QColor(0x80, 0x80, 0x80);
    case Line_Status::Waiting: return QColor(0x00, 0x00, 0x00);
    case Line_Status::Writing: return QColor(0x00, 0x80, 0x00);
    case Line_Status::Reading: return QColor(0x00, 0x00, 0xFF);
    case Line_Status::Done: return QColor(0x00, 0xFF, 0x00);
    case Line_Status::Error:
    case Line_Status::Error_After_Read:
    case Line_Status::File_Missing:
    case Line_Status::Protection: return QColor(0xFF, 0x00, 0x00);
    }
    return QColor();
}

void TFUpdate::Show_Status(Init_Status init, Line_Status firmware, Line_Status project)
{
    setLine(LInit, Init_Status_Text(init), Init_Colour(init));
    setLine(LFirm, Line_Status_Text(firmware, true), Line_Colour(firmware));
    setLine(LProj, Line_Status_Text(project, false), Line_Colour(project));
    // The whole window is repainted at once, but only while it is shown.
    if (isVisible())
        repaint();
}

const char *TFUpdate::No_Update_Text()
{
    // The qualified name reaches the global text, not this static member of the same name.
    return ::No_Update_Text;
}

void TFUpdate::Show_No_Update_Message(QWidget *parent)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QString::fromLatin1(No_Update_Text()), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("NoUpdateBox"));
    box.exec();
}

void TFUpdate::closeEvent(QCloseEvent *event)
{
    // Stopping the sequences here lets the workers close their ports.
    if (m_service)
        m_service->Stop();
    // accept lets the close go ahead once both sequences have been told to stop.
    m_sequence.Stop();
    event->accept();
}
