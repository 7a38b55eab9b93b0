/*
 * Scans a serial port for Modbus slaves over an ID range, the ticked baud rates and parities,
 * keeping the project's stop bits, and can write a found slave's line into the parameter file.
 * FormShow loads the project's line into m_projectLine and presets the controls from it; startScan
 * builds ScanOptions from the controls and hands them to m_scan, whose signals drive the progress
 * bar, the status line and the findings table. Each table row keeps the index of its hit in
 * m_scan.found() under Qt::UserRole, which showHit and useSelectedSettings read back.
 * useSelectedSettings loads, checks and saves the parameter set, then takes the saved line as the
 * project's.
 */
#include "UFindSlaves.h"

#include "access_rules/RuleTableEditor.h"
#include "access_rules/TrialLineTab.h"
#include "access_rules/TrialPanel.h"
#include "common/Messages.h"
#include "common/platform/SerialPorts.h"
#include "modbus_trial/ScanReport.h"
#include "modbus_trial/TrialReport.h"
#include "parameters/ParGen.h"
#include "parameters/ParameterCheck.h"
#include "state/AppState.h"
#include "text/RuleTableTexts.h"
#include "widgets/SerialPortList.h"
#include "widgets/Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace sintaro {
namespace {

// Upper bound of the time-out box; FormShow clamps the project's time-out into 1..this.
constexpr int kMaxTimeoutMs = 10000;
// Highest ID either ID box accepts; FormShow presets the last ID to it.
constexpr int kMaxId = 247;

QString stopBitWords(QSerialPort::StopBits stopBits, const TextCatalogue &texts)
{
    // Relies on the two-stop-bit text following kOneStopBit in the catalogue; any stop-bit value
    // other than two gets the one-stop text.
    return texts.text(trial::linetext::kOneStopBit + (stopBits == QSerialPort::TwoStop ? 1 : 0));
}

// Column order of the findings table; ColumnCount is the column count, and ColIdentity, the last,
// stretches to the remaining width.
enum Column { ColSlave, ColBaud, ColParity, ColStopBits, ColAnswer, ColTime, ColIdentity, ColumnCount };

QTableWidgetItem *cell(const QString &text, bool number)
{
    // Items are selectable but not editable; numbers are right-aligned.
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

} // namespace

TFFindSlaves::TFFindSlaves(QWidget *parent)
    : PortDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FFindSlaves"));
    applyWindowLook(this);
    setModal(true);
    resize(760, 560);

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);

    L_Scan_Port = makeLabel(QStringLiteral("L_Scan_Port"), this);
    CB_Scan_Port = new SerialPortBox(QStringLiteral("CB_Scan_Port"), this);
    CB_Scan_Port->setMinimumWidth(240);
    auto *portRow = new QHBoxLayout;
    portRow->addWidget(CB_Scan_Port);
    portRow->addStretch(1);
    form->addRow(L_Scan_Port, portRow);

    L_Scan_Ids = makeLabel(QStringLiteral("L_Scan_Ids"), this);
    E_Scan_First = new QSpinBox(this);
    E_Scan_First->setObjectName(QStringLiteral("E_Scan_First"));
    E_Scan_Last = new QSpinBox(this);
    E_Scan_Last->setObjectName(QStringLiteral("E_Scan_Last"));
    for (QSpinBox *box : {E_Scan_First, E_Scan_Last}) {
        box->setRange(1, kMaxId);
        box->setMinimumWidth(70);
    }
    L_Scan_To = new QLabel(this);
    L_Scan_To->setObjectName(QStringLiteral("L_Scan_To"));
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(8);
    idRow->addWidget(E_Scan_First);
    idRow->addWidget(L_Scan_To);
    idRow->addWidget(E_Scan_Last);
    idRow->addStretch(1);
    form->addRow(L_Scan_Ids, idRow);

    L_Scan_Bauds = makeLabel(QStringLiteral("L_Scan_Bauds"), this);
    auto *baudRow = new QHBoxLayout;
    baudRow->setSpacing(10);
    // One box per baud rate the Ser_Baud parameter offers; its text is the number itself, which
    // FormShow compares and startScan parses.
    for (const QString &baud : choiceTexts(Param::Ser_Baud, appState().Text)) {
        auto *box = new QCheckBox(baud, this);
        box->setObjectName(QStringLiteral("CB_Scan_Baud_") + baud);
        CB_Scan_Baud.append(box);
        baudRow->addWidget(box);
    }
    baudRow->addStretch(1);
    form->addRow(L_Scan_Bauds, baudRow);

    L_Scan_Parities = makeLabel(QStringLiteral("L_Scan_Parities"), this);
    auto *parityRow = new QHBoxLayout;
    parityRow->setSpacing(10);
    // The boxes are read by position against trial::kLineParities in Set_Lang, FormShow and
    // startScan, so their count and order must match that array.
    for (const char *name : {"CB_Scan_Parity_N", "CB_Scan_Parity_E", "CB_Scan_Parity_O"}) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QLatin1String(name));
        CB_Scan_Parity.append(box);
        parityRow->addWidget(box);
    }
    parityRow->addStretch(1);
    form->addRow(L_Scan_Parities, parityRow);

    // What the scan does not vary: as the project has it.
    L_Scan_Stop_Bits = makeLabel(QStringLiteral("L_Scan_Stop_Bits"), this);
    L_Scan_Stop_Bits_Value = new QLabel(this);
    L_Scan_Stop_Bits_Value->setObjectName(QStringLiteral("L_Scan_Stop_Bits_Value"));
    form->addRow(L_Scan_Stop_Bits, L_Scan_Stop_Bits_Value);

    L_Scan_Timeout = makeLabel(QStringLiteral("L_Scan_Timeout"), this);
    E_Scan_Timeout = new QSpinBox(this);
    E_Scan_Timeout->setObjectName(QStringLiteral("E_Scan_Timeout"));
    E_Scan_Timeout->setRange(1, kMaxTimeoutMs);
    E_Scan_Timeout->setMinimumWidth(70);
    auto *timeoutRow = new QHBoxLayout;
    timeoutRow->addWidget(E_Scan_Timeout);
    timeoutRow->addStretch(1);
    form->addRow(L_Scan_Timeout, timeoutRow);

    L_Scan_Echo = makeLabel(QStringLiteral("L_Scan_Echo"), this);
    CB_Scan_Echo = makeEchoBox(QStringLiteral("CB_Scan_Echo"), this);
    auto *echoRow = new QHBoxLayout;
    echoRow->addWidget(CB_Scan_Echo);
    echoRow->addStretch(1);
    form->addRow(L_Scan_Echo, echoRow);

    PB_Scan = new QProgressBar(this);
    PB_Scan->setObjectName(QStringLiteral("PB_Scan"));
    PB_Scan->setTextVisible(true);
    PB_Scan->setFixedHeight(18);
    L_Scan_Status = new QLabel(this);
    L_Scan_Status->setObjectName(QStringLiteral("L_Scan_Status"));
    L_Scan_Status->setTextFormat(Qt::PlainText);
    L_Scan_Status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    ACG_Scan_Found = new QTableWidget(0, ColumnCount, this);
    ACG_Scan_Found->setObjectName(QStringLiteral("ACG_Scan_Found"));
    ACG_Scan_Found->verticalHeader()->hide();
    ACG_Scan_Found->verticalHeader()->setDefaultSectionSize(22);
    ACG_Scan_Found->horizontalHeader()->setHighlightSections(false);
    ACG_Scan_Found->horizontalHeader()->setStretchLastSection(true);
    ACG_Scan_Found->setSelectionBehavior(QAbstractItemView::SelectRows);
    ACG_Scan_Found->setSelectionMode(QAbstractItemView::SingleSelection);
    ACG_Scan_Found->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ACG_Scan_Found->setWordWrap(false);
    // Widths only for the columns before ColIdentity; setStretchLastSection gives the identity
    // column the rest.
    const int widths[] = {70, 80, 110, 90, 200, 80};
    for (int c = 0; c < ColIdentity; ++c)
        ACG_Scan_Found->setColumnWidth(c, widths[c]);

    L_Scan_Garbled = new QLabel(this);
    L_Scan_Garbled->setObjectName(QStringLiteral("L_Scan_Garbled"));
    L_Scan_Garbled->setTextFormat(Qt::PlainText);
    L_Scan_Garbled->setWordWrap(true);
    L_Scan_Garbled->setTextInteractionFlags(Qt::TextSelectableByMouse);
    M_Scan_Hints = new QPlainTextEdit(this);
    M_Scan_Hints->setObjectName(QStringLiteral("M_Scan_Hints"));
    M_Scan_Hints->setReadOnly(true);
    M_Scan_Hints->setFixedHeight(58);

    Btn_Scan_Start = new PictureButton(QStringLiteral("Btn_Scan_Start"), Picture::Search, this);
    Btn_Scan_Use = new PictureButton(QStringLiteral("Btn_Scan_Use"), Picture::Ok, this);
    Btn_Close = new PictureButton(QStringLiteral("Btn_Close"), Picture::Close, this);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Btn_Scan_Start, Btn_Scan_Use, Btn_Close}) {
        b->setMinimumSize(110, 28);
        // Enter must not start a scan, or change the project, by surprise.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addWidget(Btn_Scan_Start);
    buttons->addWidget(Btn_Scan_Use);
    buttons->addStretch(1);
    buttons->addWidget(Btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->setSpacing(6);
    layout->addLayout(form);
    layout->addSpacing(4);
    layout->addWidget(PB_Scan);
    layout->addWidget(L_Scan_Status);
    layout->addWidget(ACG_Scan_Found, 1);
    layout->addWidget(L_Scan_Garbled);
    layout->addWidget(M_Scan_Hints);
    layout->addLayout(buttons);

    // One button starts and stops; updateControls sets its text to match.
    connect(Btn_Scan_Start, &QPushButton::clicked, this, [this] {
        if (isScanning())
            stopScan();
        else
            startScan();
    });
    connect(Btn_Scan_Use, &QPushButton::clicked, this, &TFFindSlaves::useSelectedSettings);
    connect(Btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // The ID boxes push each other so first never exceeds last: raising first to 50 while last is
    // 20 sets last to 50.
    connect(E_Scan_First, &QSpinBox::valueChanged, this, [this](int first) {
        if (E_Scan_Last->value() < first)
            E_Scan_Last->setValue(first);
    });
    connect(E_Scan_Last, &QSpinBox::valueChanged, this, [this](int last) {
        if (E_Scan_First->value() > last)
            E_Scan_First->setValue(last);
    });
    // Any tick, port change or selection change re-decides which controls are enabled.
    for (QCheckBox *box : CB_Scan_Baud + CB_Scan_Parity)
        connect(box, &QCheckBox::toggled, this, &TFFindSlaves::updateControls);
    connect(CB_Scan_Port, &QComboBox::currentIndexChanged, this, &TFFindSlaves::updateControls);
    connect(ACG_Scan_Found, &QTableWidget::itemSelectionChanged, this, &TFFindSlaves::updateControls);

    connect(&m_scan, &trial::SlaveScan::settingStarted, this, &TFFindSlaves::onSettingStarted);
    // The scan's own counts replace the estimate startScan puts on the bar.
    connect(&m_scan, &trial::SlaveScan::progress, this, [this](int done, int total) {
        PB_Scan->setRange(0, total);
        PB_Scan->setValue(done);
    });
    connect(&m_scan, &trial::SlaveScan::slaveFound, this, &TFFindSlaves::onSlaveFound);
    // A hit updated after being found is redrawn in the row holding its index, found through
    // UserRole rather than the row number.
    connect(&m_scan, &trial::SlaveScan::slaveUpdated, this, [this](int index) {
        for (int row = 0; row < ACG_Scan_Found->rowCount(); ++row) {
            const QTableWidgetItem *item = ACG_Scan_Found->item(row, ColSlave);
            if (item && item->data(Qt::UserRole).toInt() == index)
                showHit(row, index);
        }
    });
    // A refused setting is skipped: the bar moves on past it.
    connect(&m_scan, &trial::SlaveScan::settingRefused, this, [this](const trial::ScanRefused &refused) {
        L_Scan_Status->setText(trial::refusedText(refused, appState().Text));
    });
    connect(&m_scan, &trial::SlaveScan::finished, this, &TFFindSlaves::onScanFinished);
    // Set_Lang runs before updateControls, which needs the catalogue texts for the start button.
    Set_Lang();
    updateControls();
}

void TFFindSlaves::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(findtext::kTitle));
    L_Scan_Port->setText(s.text(findtext::kPort));
    L_Scan_Ids->setText(s.text(findtext::kIds));
    L_Scan_To->setText(s.text(maptext::kTo).trimmed());
    L_Scan_Bauds->setText(s.text(findtext::kBauds));
    L_Scan_Parities->setText(s.text(findtext::kParities));
    for (int i = 0; i < CB_Scan_Parity.size(); ++i)
        CB_Scan_Parity[i]->setText(trial::parityWords(trial::kLineParities[i], s.Text));
    L_Scan_Stop_Bits->setText(s.text(findtext::kStopBits));
    L_Scan_Timeout->setText(s.text(findtext::kTimeout));
    L_Scan_Echo->setText(s.text(trial::scantext::kEcho));
    setEchoBoxTexts(CB_Scan_Echo, s.Text);
    ACG_Scan_Found->setHorizontalHeaderLabels({s.text(ruletext::kReadSlaveId), s.text(findtext::kBaud),
                                               s.text(findtext::kParity), s.text(findtext::kStopBits),
                                               s.text(findtext::kAnswer), s.text(findtext::kAnswerTime),
                                               s.text(trial::scantext::kIdentity)});
    Btn_Scan_Start->setToolTip(s.text(findtext::kStartHint));
    Btn_Scan_Use->setText(s.text(findtext::kUse));
    Btn_Scan_Use->setToolTip(s.text(findtext::kUseHint));
    Btn_Close->setText(s.text(findtext::kClose));
    // The stop-bit value is a catalogue text, so it is set again with the language.
    showProjectLine();
    updateControls();
}

bool TFFindSlaves::FormShow(const QString &port)
{
    // A scan left from an earlier showing is stopped before anything is reloaded.
    stopScan();
    const AppState &s = appState();
    QString error;
    // Loads without the check that TrialPanel::start applies, so the dialog also opens for
    // parameters that check would refuse.
    const std::optional<trial::LineSettings> line = trial::loadLineSettings(s.Proj_Path, &error);
    if (!line) {
        messages().error(error);
        return false;
    }
    m_projectLine = *line;
    CB_Scan_Port->setLinkedFolder(linkedPortsFolderIn(s.Prog_Path));
    CB_Scan_Port->refresh();
    // The caller's port is chosen if the list has it; otherwise the box keeps what refresh left.
    if (const int index = CB_Scan_Port->findData(port); index >= 0)
        CB_Scan_Port->setCurrentIndex(index);
    // Only the project's own baud rate and parity are ticked; e.g. a project at 19200 ticks only
    // the 19200 box. If its rate is not offered, no box is ticked and Start stays disabled.
    for (QCheckBox *box : CB_Scan_Baud)
        box->setChecked(box->text() == QString::number(m_projectLine.baudRate));
    for (int i = 0; i < CB_Scan_Parity.size(); ++i)
        CB_Scan_Parity[i]->setChecked(trial::kLineParities[i] == m_projectLine.parity);
    E_Scan_First->setValue(1);
    E_Scan_Last->setValue(kMaxId);
    // The project's own wait for a reply: a slave it reaches in time is found.
    E_Scan_Timeout->setValue(std::clamp(m_projectLine.timeoutMs, 1, kMaxTimeoutMs));
    ACG_Scan_Found->setRowCount(0);
    // A range of 0..1 at 0 shows an empty bar until a scan sets its own range.
    PB_Scan->setRange(0, 1);
    PB_Scan->setValue(0);
    L_Scan_Status->clear();
    L_Scan_Garbled->clear();
    L_Scan_Garbled->hide();
    M_Scan_Hints->clear();
    M_Scan_Hints->hide();
    Set_Lang();
    return true;
}

int TFFindSlaves::execForPort(const QString &port)
{
    // Rejected without showing when the project's line cannot be loaded.
    if (!FormShow(port))
        return QDialog::Rejected;
    centreOnScreen(this);
    return exec();
}

void TFFindSlaves::showProjectLine()
{
    L_Scan_Stop_Bits_Value->setText(stopBitWords(m_projectLine.stopBits, appState().Text));
}

bool TFFindSlaves::isScanning() const
{
    return m_scan.isRunning();
}

void TFFindSlaves::updateControls()
{
    const bool scanning = isScanning();
    const auto anyChecked = [](const QList<QCheckBox *> &boxes) {
        return std::any_of(boxes.begin(), boxes.end(), [](const QCheckBox *b) { return b->isChecked(); });
    };
    // Enabled while scanning, as Stop, or with a port and at least one baud rate and one parity
    // ticked.
    Btn_Scan_Start->setEnabled(scanning
                               || (CB_Scan_Port->count() > 0 && anyChecked(CB_Scan_Baud) && anyChecked(CB_Scan_Parity)));
    Btn_Scan_Start->setText(appState().text(scanning ? trytext::kStop : findtext::kStart));
    Btn_Scan_Use->setEnabled(!scanning && !ACG_Scan_Found->selectedItems().isEmpty());
    // The inputs are locked during a scan so they keep showing what is being scanned.
    for (QWidget *w :
         std::initializer_list<QWidget *>{CB_Scan_Port, E_Scan_First, E_Scan_Last, E_Scan_Timeout, CB_Scan_Echo})
        w->setEnabled(!scanning);
    for (QCheckBox *box : CB_Scan_Baud + CB_Scan_Parity)
        box->setEnabled(!scanning);
}

bool TFFindSlaves::startScan()
{
    if (isScanning())
        return true;
    const AppState &s = appState();
    const QString port = CB_Scan_Port->chosenPort();
    trial::ScanOptions options;
    options.line = m_projectLine;
    for (QCheckBox *box : CB_Scan_Baud) {
        if (box->isChecked())
            options.baudRates.append(box->text().toInt());
    }
    for (int i = 0; i < CB_Scan_Parity.size(); ++i) {
        if (CB_Scan_Parity[i]->isChecked())
            options.parities.append(trial::kLineParities[i]);
    }
    // Stop bits as the project has them (the line's).
    options.firstId = E_Scan_First->value();
    options.lastId = E_Scan_Last->value();
    options.timeoutMs = E_Scan_Timeout->value();
    // The dialog's echo choice overrides the project's.
    options.line.echo = chosenEcho(CB_Scan_Echo);
    // Checked after building the options, so a refusal here changes nothing on screen.
    if (port.isEmpty() || options.baudRates.isEmpty() || options.parities.isEmpty())
        return false;
    // Kept for the status texts, which quote the range of this scan.
    m_firstId = options.firstId;
    m_lastId = options.lastId;
    ACG_Scan_Found->setRowCount(0);
    L_Scan_Garbled->clear();
    L_Scan_Garbled->hide();
    M_Scan_Hints->clear();
    M_Scan_Hints->hide();
    L_Scan_Status->clear();
    // Settings times IDs per setting; e.g. 6 settings over IDs 1..247 give 6 × 247 = 1482 steps.
    PB_Scan->setRange(0, int(trial::scanSettings(options).size()) * (options.lastId - options.firstId + 1));
    PB_Scan->setValue(0);
    QString error;
    const QString device = serialDevicePath(port, linkedPortsFolderIn(s.Prog_Path));
    // A port that cannot be opened is reported in the status line and as an error, and the
    // controls are set back for a new try.
    if (!m_scan.start(device, options, &error)) {
        const QString text = s.text(trytext::kPortNotOpened) + error;
        L_Scan_Status->setText(text);
        messages().error(text);
        updateControls();
        return false;
    }
    updateControls();
    return true;
}

void TFFindSlaves::stopScan()
{
    m_scan.stop();
    updateControls();
}

void TFFindSlaves::onSettingStarted(const trial::LineSettings &line, int index, int count)
{
    // The setting's index is 0-based and shown 1-based; the text takes the setting, its number,
    // the count and the ID range of this scan.
    L_Scan_Status->setText(appState()
                               .text(trial::scantext::kScanning)
                               .arg(trial::scanSettingText(line))
                               .arg(index + 1)
                               .arg(count)
                               .arg(m_firstId)
                               .arg(m_lastId));
}

void TFFindSlaves::onSlaveFound(const trial::ScanHit &)
{
    // The new hit is taken as the last of m_scan.found(), so its index is size - 1; the signal's
    // argument is not used.
    const int row = ACG_Scan_Found->rowCount();
    ACG_Scan_Found->insertRow(row);
    showHit(row, int(m_scan.found().size() - 1));
}

void TFFindSlaves::showHit(int row, int index)
{
    const trial::ScanHit &hit = m_scan.found()[index];
    const TextCatalogue &texts = appState().Text;
    // A slave that answers with an exception still counts as found: the answer shows its code, and
    // its name when the catalogue has one.
    QString answer = texts.text(trial::trialtext::kOk);
    if (hit.exception) {
        answer = texts.text(findtext::kPresent).arg(hit.exceptionCode);
        const QString name = trial::exceptionName(hit.exceptionCode, texts);
        if (!name.isEmpty())
            answer += QStringLiteral(": ") + name;
    }
    ACG_Scan_Found->setItem(row, ColSlave, cell(QString::number(hit.slave), true));
    ACG_Scan_Found->setItem(row, ColBaud, cell(QString::number(hit.line.baudRate), true));
    ACG_Scan_Found->setItem(row, ColParity, cell(trial::parityWords(hit.line.parity, texts), false));
    ACG_Scan_Found->setItem(row, ColStopBits, cell(stopBitWords(hit.line.stopBits, texts), false));
    ACG_Scan_Found->setItem(row, ColAnswer, cell(answer, false));
    // A negative time shows as a dash.
    ACG_Scan_Found->setItem(row, ColTime, cell(hit.ms >= 0 ? QString::number(hit.ms) : QStringLiteral("-"), true));
    ACG_Scan_Found->setItem(row, ColIdentity, cell(trial::identityText(hit.identity, texts), false));
    // The row knows its finding, whatever the order the user sorts in.
    ACG_Scan_Found->item(row, ColSlave)->setData(Qt::UserRole, index);
}

void TFFindSlaves::onScanFinished()
{
    const AppState &s = appState();
    // A failure outranks the findings; with no failure and no hits the status names the range
    // searched, and with hits it is cleared as the table shows them.
    if (!m_scan.failure().isEmpty()) {
        const QString text = s.text(trytext::kPortNotOpened) + m_scan.failure();
        L_Scan_Status->setText(text);
        messages().error(text);
    } else if (m_scan.found().isEmpty()) {
        L_Scan_Status->setText(s.text(trial::scantext::kNoSlave).arg(m_firstId).arg(m_lastId));
    } else {
        L_Scan_Status->clear();
    }
    showFindings();
    updateControls();
}

void TFFindSlaves::showFindings()
{
    const TextCatalogue &texts = appState().Text;
    QStringList garbled;
    // Garbled, noisy and refused settings share one label, one line each, hidden when there are
    // none.
    for (const trial::ScanGarbled &g : m_scan.garbled())
        garbled << trial::garbledText(g, texts);
    for (const trial::ScanGarbled &g : m_scan.noisy())
        garbled << trial::noisyText(g, texts);
    for (const trial::ScanRefused &r : m_scan.refused())
        garbled << trial::refusedText(r, texts);
    L_Scan_Garbled->setText(garbled.join(QLatin1Char('\n')));
    L_Scan_Garbled->setVisible(!garbled.isEmpty());
    QStringList hints;
    // The hints compare the scan with m_projectLine, so they are rebuilt whenever it changes.
    for (const QString &hint : trial::scanHints(m_scan, m_projectLine, true, texts))
        hints << QStringLiteral("\u2022 ") + hint;
    M_Scan_Hints->setPlainText(hints.join(QLatin1Char('\n')));
    // Room for the table while there is nothing to say.
    M_Scan_Hints->setVisible(!hints.isEmpty());
}

bool TFFindSlaves::useSelectedSettings()
{
    const QList<QTableWidgetItem *> selected = ACG_Scan_Found->selectedItems();
    // Rows are selected whole and one at a time, so the first selected item's row is the choice;
    // its hit index comes from UserRole and is range-checked against found().
    if (isScanning() || selected.isEmpty())
        return false;
    const QTableWidgetItem *first = ACG_Scan_Found->item(selected.first()->row(), ColSlave);
    const int index = first ? first->data(Qt::UserRole).toInt() : -1;
    if (index < 0 || index >= m_scan.found().size())
        return false;
    const trial::ScanHit hit = m_scan.found()[index];
    const AppState &s = appState();
    // Only baud rate, parity and stop bits come from the hit; the rest stays as the project has
    // it, and the question shows both lines side by side.
    trial::LineSettings wanted = m_projectLine;
    wanted.baudRate = hit.line.baudRate;
    wanted.parity = hit.line.parity;
    wanted.stopBits = hit.line.stopBits;
    if (!messages().confirm(s.text(findtext::kUseQuestion)
                                .arg(trial::lineSettingsText(m_projectLine, s.Text),
                                     trial::lineSettingsText(wanted, s.Text))))
        return false;

    // The parameter dialog's own file, its own check and its own saver: the
    // other 37 parameters stay as they are.
    QString error;
    std::optional<ParameterSet> set = loadParGen(s.File_ParGen, &error);
    if (!set) {
        messages().error(error);
        return false;
    }
    // The baud rate is saved as the index of its text among the parameter's choices; e.g. 19200
    // becomes the position of "19200" in that list.
    const int baud = choiceTexts(Param::Ser_Baud, s.Text).indexOf(QString::number(wanted.baudRate));
    if (baud < 0)
        return false; // the boxes offer only the converter's baud rates
    set->setChoice(Param::Ser_Baud, baud);
    set->setChoice(Param::Ser_Par, trial::parityIndex(wanted.parity));
    // Choice 1 for two stop bits, 0 for any other value.
    set->setChoice(Param::Ser_StopBits, wanted.stopBits == QSerialPort::TwoStop ? 1 : 0);
    // Nothing is saved if the parameter check fails; its message is shown instead.
    if (const std::optional<ParameterCheckFailure> failure = Controllo_Dati(*set)) {
        messages().error(failure->message(s.Text));
        return false;
    }
    // The line the converter gets from the parameters as they will be saved.
    const std::optional<trial::LineSettings> line = trial::lineSettings(*set, &error);
    if (!line) {
        messages().error(error);
        return false;
    }
    // Saved only after every check has passed, and m_projectLine changes only after a successful
    // save.
    if (!saveParGen(s.File_ParGen, *set, &error)) {
        messages().error(error);
        return false;
    }
    m_projectLine = *line;
    showProjectLine();
    showFindings(); // the hints compare with the project's settings
    L_Scan_Status->setText(s.text(findtext::kUsed).arg(trial::lineSettingsText(m_projectLine, s.Text)));
    return true;
}

void TFFindSlaves::endPortWork()
{
    // The scan is this dialog's only work on the port, so ending port work means stopping it.
    stopScan();
}

} // namespace sintaro
