/*
 * Defines the update dialog. With Form_Type 0 it starts the serial updater on a chosen port; with
 * Form_Type 1 it starts the Ethernet update program at the address in four fields. It can also
 * compare the active project's image with a device or a file. Each non-spontaneous show runs
 * FormShow, which sets the texts, stacks the panels for the form type and restores the remembered
 * option, read-back choice and address from the shared AppState. For Ethernet, Btn_UpdateClick
 * first tests the device with Send_Ping, then writes the job file and starts the program. While a
 * ping or a device read runs, m_busy disables the panels and blocks Update, Compare, Cancel and
 * closing.
 */
#include "UBoot.h"

#include "common/Messages.h"
#include "common/platform/IcmpEcho.h"
#include "common/platform/IpAddress.h"
#include "common/platform/SerialPorts.h"
#include "common/platform/StartProgram.h"
#include "widgets/SerialPortList.h"
#include "widgets/Widgets.h"
#include "state/AppState.h"
#include "update/EthernetUpdateFile.h"
#include "update/ReadImage.h"
#include "update/UReadConverter.h"
#include "update/UpdateCommandLine.h"
#include "image/UImageResult.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

namespace sintaro {
namespace {

// Send_Ping stops retrying once this many milliseconds have passed since it started, and stops
// early at the second answer that carries data.
constexpr int kPingBudgetMs = 5000;
constexpr int kAnswersWanted = 2;

QWidget *makePanel(const QString &objectName, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(objectName);
    panel->setAutoFillBackground(true); // the window's background colour
    return panel;
}

QLineEdit *makeAddressField(const QString &objectName, QWidget *parent, int left)
{
    // Fields start at "0", so an address that is never typed still forms a four-part text in
    // ipAddressText.
    auto *field = new QLineEdit(QStringLiteral("0"), parent);
    field->setObjectName(objectName);
    field->setAlignment(Qt::AlignCenter);
    place(field, left, 22, 44, 21);
    return field;
}

} // namespace

TFBoot::TFBoot(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FBoot"));
    applyWindowLook(this);
    QFont f = windowFont();
    f.setPixelSize(11);
    setFont(f);
    // A single fixed border with only the system menu.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    P_Title = makePanel(QStringLiteral("P_Title"), this);
    makeHeaderLabels(P_Title, &L_SW_Code, &L_SW_Desc, kClientWidth);

    P_Serial = makePanel(QStringLiteral("P_Serial"), this);
    L_COM_Port = makeLabel(QStringLiteral("L_COM_Port"), P_Serial);
    place(L_COM_Port, 16, 4, 417, 16);
    CB_COM_Port = new QComboBox(P_Serial); // choice only, no typing
    CB_COM_Port->setObjectName(QStringLiteral("CB_COM_Port"));
    place(CB_COM_Port, 16, 22, 250, 23);
    Btn_COM_List = new PictureButton(QStringLiteral("Btn_COM_List"), Picture::Refresh, P_Serial);
    place(Btn_COM_List, 272, 19, 30, 29);
    connect(Btn_COM_List, &QPushButton::clicked, this, &TFBoot::Btn_COM_ListClick);
    // Right of the port list, where the panel has room.
    Btn_Compare = new QPushButton(P_Serial);
    Btn_Compare->setObjectName(QStringLiteral("Btn_Compare"));
    place(Btn_Compare, 313, 20, 120, 27);
    Btn_Compare->setAutoDefault(false);
    connect(Btn_Compare, &QPushButton::clicked, this, &TFBoot::Btn_CompareClick);

    P_IP_Address = makePanel(QStringLiteral("P_IP_Address"), this);
    L_IP_Address = makeLabel(QStringLiteral("L_IP_Address"), P_IP_Address);
    place(L_IP_Address, 16, 4, 417, 16);
    E_IP1 = makeAddressField(QStringLiteral("E_IP1"), P_IP_Address, 16);
    E_IP2 = makeAddressField(QStringLiteral("E_IP2"), P_IP_Address, 68);
    E_IP3 = makeAddressField(QStringLiteral("E_IP3"), P_IP_Address, 120);
    E_IP4 = makeAddressField(QStringLiteral("E_IP4"), P_IP_Address, 172);
    for (int i = 0; i < 3; ++i) {
        QLabel *dot = makeLabel(QStringLiteral("L_Dot%1").arg(i + 1), P_IP_Address, QStringLiteral("."));
        dot->setAlignment(Qt::AlignCenter);
        QFont bold = font();
        bold.setBold(true);
        dot->setFont(bold);
        // 60 + 52 * i gives 60, 112 and 164: the 8-pixel gaps right after the 44-wide fields that
        // start at 16, 68 and 120.
        place(dot, 60 + 52 * i, 24, 8, 18);
    }
    // The dialog filters the four fields' keys so that KeyPress can turn "." into a move to the
    // next field.
    for (QLineEdit *field : {E_IP1, E_IP2, E_IP3, E_IP4})
        field->installEventFilter(this);

    P_Options = makePanel(QStringLiteral("P_Options"), this);
    L_Update_Option = makeLabel(QStringLiteral("L_Update_Option"), P_Options);
    place(L_Update_Option, 16, 4, 417, 16);
    CB_Update_Options = new QComboBox(P_Options);
    CB_Update_Options->setObjectName(QStringLiteral("CB_Update_Options"));
    place(CB_Update_Options, 16, 22, 250, 23);
    CB_Update_Option_Read_Back = new QCheckBox(P_Options);
    CB_Update_Option_Read_Back->setObjectName(QStringLiteral("CB_Update_Option_Read_Back"));
    // This is only the first state; FormShow replaces it from AppState on every show.
    CB_Update_Option_Read_Back->setChecked(true);
    place(CB_Update_Option_Read_Back, 16, 49, 417, 20);

    P_Button = makePanel(QStringLiteral("P_Button"), this);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, P_Button);
    place(Btn_Cancel, 16, 4, 170, 32);
    Btn_Update = new PictureButton(QStringLiteral("Btn_Update"), Picture::Update, P_Button);
    place(Btn_Update, 213, 4, 220, 32);
    connect(Btn_Cancel, &QPushButton::clicked, this, &TFBoot::reject);
    connect(Btn_Update, &QPushButton::clicked, this, &TFBoot::Btn_UpdateClick);

    // The constructor lays out the serial form; FormShow restacks the panels for the actual
    // Form_Type before the window appears.
    Set_Lang();
    stackPanels(P_Serial);
}

TFBoot::~TFBoot() = default;

void TFBoot::Set_Lang()
{
    const AppState &s = appState();
    const bool ethernet = Form_Type == 1;
    setWindowTitle(s.text(ethernet ? boottext::kEthernetCaption : boottext::kSerialCaption));
    L_SW_Desc->setText(s.text(ethernet ? boottext::kEthernetDescription : boottext::kSerialDescription));
    L_IP_Address->setText(s.text(boottext::kIpAddressLabel));
    L_COM_Port->setText(s.text(boottext::kComPortLabel));
    L_Update_Option->setText(s.text(boottext::kOptionsLabel));
    // Rebuilding the list resets the choice to the first entry. FormShow calls this first and
    // restores the remembered option afterwards, so that order must stay.
    CB_Update_Options->clear();
    CB_Update_Options->addItems(
        {s.text(boottext::kFirmwareAndImage), s.text(boottext::kFirmwareOnly), s.text(boottext::kImageOnly)});
    CB_Update_Options->setCurrentIndex(0);
    CB_Update_Option_Read_Back->setText(s.text(boottext::kReadBack));
    Btn_Cancel->setText(s.text(boottext::kCancelButton));
    Btn_Update->setText(s.text(boottext::kUpdateButton));
    E_IP1->setToolTip(s.text(boottext::kIp1Hint));
    E_IP2->setToolTip(s.text(boottext::kIp2Hint));
    E_IP3->setToolTip(s.text(boottext::kIp3Hint));
    E_IP4->setToolTip(s.text(boottext::kIp4Hint));
    CB_COM_Port->setToolTip(s.text(boottext::kComPortHint));
    Btn_COM_List->setToolTip(s.text(boottext::kComListHint));
    CB_Update_Options->setToolTip(s.text(boottext::kOptionsHint));
    CB_Update_Option_Read_Back->setToolTip(s.text(boottext::kReadBackHint));
    Btn_Cancel->setToolTip(s.text(boottext::kCancelHint));
    Btn_Update->setToolTip(s.text(boottext::kUpdateHint));
    Btn_Compare->setText(s.text(kTextCompare));
    Btn_Compare->setToolTip(s.text(kTextCompareHint));
}

void TFBoot::stackPanels(QWidget *middle)
{
    // All three switchable panels are hidden first, so the middle panel that is not chosen stays
    // hidden; the title and button panels are only moved. The top offsets add up the heights, and
    // their sum becomes the fixed window height.
    P_Serial->hide();
    P_IP_Address->hide();
    P_Options->hide();
    const int middleHeight = middle == P_Serial ? kSerialHeight : kIpAddressHeight;
    int top = 0;
    place(P_Title, 0, top, kClientWidth, kTitleHeight);
    top += kTitleHeight;
    place(middle, 0, top, kClientWidth, middleHeight);
    top += middleHeight;
    place(P_Options, 0, top, kClientWidth, kOptionsHeight);
    top += kOptionsHeight;
    place(P_Button, 0, top, kClientWidth, kButtonHeight);
    top += kButtonHeight;
    middle->show();
    P_Options->show();
    setFixedSize(kClientWidth, top);
}

void TFBoot::FormShow()
{
    AppState &s = appState();
    Set_Lang();
    L_SW_Code->setText(s.SW_Code);
    // Tab order is set per form type because the two middle panels hold different controls; the
    // shared tail follows below.
    if (Form_Type == 0) {
        stackPanels(P_Serial);
        setTabOrder(CB_COM_Port, Btn_COM_List);
        setTabOrder(Btn_COM_List, CB_Update_Options);
    } else {
        stackPanels(P_IP_Address);
        setTabOrder(E_IP1, E_IP2);
        setTabOrder(E_IP2, E_IP3);
        setTabOrder(E_IP3, E_IP4);
        setTabOrder(E_IP4, CB_Update_Options);
        QStringList parts;
        // An address that Split_IP_Address rejects leaves the fields as they were (at first "0"),
        // never partly filled.
        if (!s.Last_IP.isEmpty() && Split_IP_Address(s.Last_IP, parts)) {
            E_IP1->setText(parts.at(0));
            E_IP2->setText(parts.at(1));
            E_IP3->setText(parts.at(2));
            E_IP4->setText(parts.at(3));
        }
    }
    setTabOrder(CB_Update_Options, CB_Update_Option_Read_Back);
    setTabOrder(CB_Update_Option_Read_Back, Btn_Cancel);
    setTabOrder(Btn_Cancel, Btn_Update);

    // A stored option outside the list's range, such as -1 or 3 with three entries, falls back to
    // 0.
    CB_Update_Options->setCurrentIndex(s.Update_Option >= 0 && s.Update_Option < CB_Update_Options->count()
                                           ? s.Update_Option
                                           : 0);
    CB_Update_Option_Read_Back->setChecked(s.Update_Read_Back);
    if (Form_Type == 0) {
        // The port list is refreshed on every serial show, so ports attached while the dialog was
        // closed appear.
        update_ComPort();
        CB_COM_Port->setFocus();
    } else {
        E_IP1->setFocus();
    }
}

void TFBoot::showEvent(QShowEvent *event)
{
    // Spontaneous shows, which come from the window system (for example a restore after
    // minimizing), skip FormShow, so the choices made in the open dialog are not reset.
    if (!event->spontaneous()) {
        FormShow();
        centreOnScreen(this);
    }
    QDialog::showEvent(event);
}

void TFBoot::update_ComPort()
{
    showPorts(listSerialPorts(linkedPortsFolderIn(appState().Prog_Path)));
}

void TFBoot::showPorts(const QList<SerialPortEntry> &ports)
{
    showSerialPorts(CB_COM_Port, ports);
}

QString TFBoot::chosenPort() const
{
    return chosenSerialPort(CB_COM_Port);
}

void TFBoot::Btn_COM_ListClick()
{
    update_ComPort();
}

bool TFBoot::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        for (QLineEdit *field : {E_IP1, E_IP2, E_IP3, E_IP4}) {
            // Returning true consumes the key; false lets the field handle it.
            if (watched == field)
                return KeyPress(field, static_cast<QKeyEvent *>(event)->text());
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFBoot::KeyPress(QLineEdit *field, const QString &typed)
{
    if (typed != QStringLiteral("."))
        return false; // every other key reaches the field: it takes any text
    // A "." in E_IP4 has no next field, so it is only swallowed.
    QLineEdit *next = field == E_IP1 ? E_IP2 : field == E_IP2 ? E_IP3 : field == E_IP3 ? E_IP4 : nullptr;
    // Focus moves only to a field that can take it; otherwise the dot is still swallowed.
    if (next && next->isEnabled() && next->isVisibleTo(this) && next->focusPolicy() != Qt::NoFocus)
        next->setFocus(Qt::TabFocusReason);
    return true; // a "." is never typed into a field
}

QString TFBoot::Update_Options(const QString &s_opt) const
{
    return sintaro::Update_Options(s_opt, CB_Update_Options->currentIndex(),
                                   CB_Update_Option_Read_Back->isChecked());
}

QString TFBoot::ipAddressText() const
{
    return E_IP1->text() + QLatin1Char('.') + E_IP2->text() + QLatin1Char('.') + E_IP3->text()
        + QLatin1Char('.') + E_IP4->text();
}

QString TFBoot::serialParameters() const
{
    const AppState &s = appState();
    const QString device = serialDevicePath(chosenPort(), linkedPortsFolderIn(s.Prog_Path));
    return serialUpdaterParameters(device, CB_Update_Options->currentIndex(),
                                   CB_Update_Option_Read_Back->isChecked(), s.Master_Path, s.Proj_Path);
}

void TFBoot::PingReply(int dataBytes)
{
    // ping_res is 0 before any outcome, 1 for a reply that carried data, and 2 for a time-out or
    // an empty reply; it always holds the latest attempt's outcome.
    ping_res = dataBytes > 0 ? 1 : 2;
}

void TFBoot::setBusy(bool busy)
{
    m_busy = busy;
    // P_Title stays enabled. It is the m_busy flag, not only the disabled panels, that
    // Btn_UpdateClick, Btn_CompareClick, reject and closeEvent check.
    for (QWidget *w : {P_Serial, P_IP_Address, P_Options, P_Button})
        w->setEnabled(!busy);
}

bool TFBoot::Send_Ping()
{
    // Resetting both lets Btn_UpdateClick tell the outcomes apart: ping_res 2 is reported as a
    // missing device, and any other failure as an address error with m_pingError as the reason.
    ping_res = 0;
    m_pingError.clear();
    QElapsedTimer start;
    start.start();
    const QString address = ipAddressText();
    IcmpEcho echo;
    // An address that setHost refuses returns here, before the panels are disabled and with
    // ping_res still 0, so the caller shows the address error.
    if (!echo.setHost(address, &m_pingError))
        return false;

    // The window keeps painting and moving while it waits, but its controls
    // take no second click until the test is over.
    setBusy(true);
    struct Idle {
        TFBoot *dialog;
        // Its destructor re-enables the panels on every return after this point.
        ~Idle() { dialog->setBusy(false); }
    } idle{this};

    // One event loop for the whole test: a reply wakes it through the
    // socket, a silent attempt through its time-out.
    QEventLoop loop;
    QTimer attemptLimit;
    attemptLimit.setSingleShot(true);
    attemptLimit.setTimerType(Qt::PreciseTimer);
    std::unique_ptr<QSocketNotifier> replies;
    int answers = 0;
    bool failed = false;
    // stop ends loop.exec() below; `failed` records whether the test ended by an error rather than
    // by its answers or by its time budget.
    const auto stop = [&](bool failure) {
        failed = failure;
        attemptLimit.stop();
        loop.quit();
    };
    std::function<void()> attempt;
    // Each attempt sends one echo and arms the per-attempt time-out; a failed send ends the test
    // as an error.
    attempt = [&] {
        if (!echo.send(0, address.toUtf8(), &m_pingError)) {
            stop(true);
            return;
        }
        attemptLimit.start(IcmpEcho::kReceiveTimeoutMs);
        if (!replies) { // the socket is opened by the first request
            replies = std::make_unique<QSocketNotifier>(echo.socketDescriptor(), QSocketNotifier::Read);
            QObject::connect(replies.get(), &QSocketNotifier::activated, &loop, [&] {
                int dataBytes = 0;
                switch (echo.waitReply(0, &dataBytes, &m_pingError)) {
                case IcmpEcho::Wait::Reply:
                    attemptLimit.stop();
                    PingReply(dataBytes);
                    break;
                case IcmpEcho::Wait::Error:
                    stop(true);
                    return;
                case IcmpEcho::Wait::NoReply:
                    return; // someone else's message
                }
                // Example: the second reply with data stops the test at once with ping_res 1,
                // while a reply without data sets ping_res 2 and is not counted. Otherwise the
                // next attempt is queued on a zero timer rather than called here, so it runs after
                // this slot has returned.
                if ((ping_res == 1 && ++answers >= kAnswersWanted) || start.elapsed() > kPingBudgetMs)
                    stop(false);
                else
                    QTimer::singleShot(0, &loop, attempt);
            });
        }
    };
    QObject::connect(&attemptLimit, &QTimer::timeout, &loop, [&] {
        // A silent attempt counts as no answer, and the test retries until 5 s have passed since
        // its start, so a device that never answers ends with ping_res 2.
        PingReply(0);
        if (start.elapsed() > kPingBudgetMs)
            stop(false);
        else
            attempt();
    });
    QTimer::singleShot(0, &loop, attempt);
    loop.exec();
    // True only when the latest outcome was a reply with data; a reply followed by a final
    // time-out gives false.
    return !failed && ping_res == 1;
}

bool TFBoot::Compile_XML_Parameter()
{
    const AppState &s = appState();
    EthernetUpdateJob job;
    // The job mirrors the form at the moment of the click, not the values stored in AppState.
    job.ipAddress = ipAddressText();
    job.option = CB_Update_Options->currentIndex();
    job.readBack = CB_Update_Option_Read_Back->isChecked();
    job.masterPath = s.Master_Path;
    job.projPath = s.Proj_Path;
    QString error;
    if (!writeEthernetUpdateFile(ethernetUpdateFilePath(s.Prog_Path), job, &error)) {
        messages().error(error);
        return false;
    }
    return true;
}

void TFBoot::Btn_UpdateClick()
{
    if (m_busy)
        return;
    AppState &s = appState();
    // The serial road saves the option and read-back choice and starts the updater at once, with
    // no test of the port; Last_IP is left as it was.
    if (Form_Type == 0) {
        s.Update_Option = CB_Update_Options->currentIndex();
        s.Update_Read_Back = CB_Update_Option_Read_Back->isChecked();
        Start_Program(serialUpdaterProgram(s.Prog_Path), serialParameters(), false);
        return;
    }

    if (!Send_Ping()) {
        // ping_res 2 means the latest attempt timed out or answered without data, which is shown
        // as a missing device; a failure with any other value, such as a refused address, is shown
        // as an address error.
        if (ping_res == 2)
            messages().warning(s.text(boottext::kDeviceNotFound));
        else
            // The echo's own reason (an unusable address, a socket the
            // system refuses) tells the user what to mend.
            messages().error(m_pingError.isEmpty()
                                 ? s.text(boottext::kCheckIpAddress)
                                 : s.text(boottext::kCheckIpAddress) + QLatin1Char('\n') + m_pingError);
        return;
    }
    // The address and choices are remembered only after the device has answered, so an address
    // that reaches nothing is not saved.
    s.Last_IP = ipAddressText();
    s.Update_Option = CB_Update_Options->currentIndex();
    s.Update_Read_Back = CB_Update_Option_Read_Back->isChecked();
    // Without its job file the Ethernet program would run an old job.
    if (!Compile_XML_Parameter())
        return;
    Start_Program(ethernetUpdateProgram(s.Prog_Path), QString(), false);
}

void TFBoot::reject()
{
    if (m_busy)
        return; // the echo test ends by itself within seconds
    QDialog::reject();
}

void TFBoot::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        // Ignoring the event stops the title-bar close from ending the dialog while Send_Ping's
        // loop or a device read is running.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TFBoot::Btn_CompareClick()
{
    if (m_busy)
        return;
    // The device is the one on the chosen port; the Ethernet road has no
    // read mode, so there only a file is offered.
    const QString port = chosenPort();
    // With an empty list, chooseImageSource is offered no device, only a file.
    const QStringList ports = Form_Type == 0 && !port.isEmpty() ? QStringList{port} : QStringList{};
    const ImageSource source = chooseImageSource(Btn_Compare, ports);
    if (source.kind == ImageSource::Converter) {
        compareWithDevice(source.port);
        return;
    }
    // Any other kind ends the click without a comparison.
    if (source.kind != ImageSource::File)
        return;
    const QString file = chooseImageFile(this);
    if (!file.isEmpty())
        compareWithFile(file);
}

bool TFBoot::compareWithDevice(const QString &port)
{
    const AppState &s = appState();
    // QTemporaryDir removes the folder and the read image when this function returns, which
    // happens after compareWithFile has used the file.
    QTemporaryDir folder;
    QString error;
    if (!folder.isValid()) {
        messages().error(s.text(kTextConverterUnreadable) + folder.errorString());
        return false;
    }
    setBusy(true);
    // The read shows the updater's progress and can be cancelled at once.
    TFReadConverter reader(this);
    bool cancelled = false;
    const QString file = reader.read(serialUpdaterProgram(s.Prog_Path),
                                     serialDevicePath(port, linkedPortsFolderIn(s.Prog_Path)), port, folder.path(),
                                     &error, &cancelled, kReadImageLimitMs);
    // The panels are enabled again before the outcome is shown, whether the read worked, failed or
    // was cancelled.
    setBusy(false);
    // A cancelled read returns quietly, with no message.
    if (cancelled)
        return false;
    if (file.isEmpty()) {
        messages().error(s.text(kTextConverterUnreadable) + error);
        return false;
    }
    // The result names the source as the converter text followed by the port, instead of the
    // temporary file's name.
    return compareWithFile(file, s.text(kTextConverterSource) + port);
}

bool TFBoot::compareWithFile(const QString &file, const QString &sourceName)
{
    const AppState &s = appState();
    QString error;
    const std::optional<QList<ImageDifference>> differences = compareActiveProjectWithFile(s, file, &error);
    if (!differences) {
        messages().error(s.text(kTextImageRefused) + error);
        return false;
    }
    // The result window is made once and reused; as a child of this dialog, it lives as long as
    // the dialog does.
    if (!m_result)
        m_result = new TFImageResult(this);
    m_result->showDifferences(*differences, QDir(s.Proj_Path).dirName(),
                              sourceName.isEmpty() ? QFileInfo(file).fileName() : sourceName);
    // open() shows the window modal to this dialog and returns at once, so compareWithFile does
    // not wait for the user to close it.
    m_result->open();
    return true;
}

} // namespace sintaro
