/*
 * Dialog editing the diagnosis list in a 64-row table: a fixed label column and an editable
 * slave-address column. FormShow clears the table, loads the file and records the shown texts in
 * m_shown; hasUnsavedChanges compares the current cells with that snapshot. OK commits any open
 * editor, checks the list and saves it before accepting, while Cancel and closing go through
 * reject. execForProject loads before exec and sets m_loadedForShowing so that showEvent does not
 * load a second time; any other way of showing loads in showEvent.
 */
#include "USetDiagnosis.h"

#include "DiagnosisList.h"

#include "common/Messages.h"
#include "widgets/UnsavedChanges.h"
#include "widgets/Widgets.h"
#include "state/AppState.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sintaro {
namespace {

constexpr int kClientWidth = 310;
constexpr int kClientHeight = 337;
constexpr int kTitleHeight = 69;
constexpr int kButtonPanelHeight = 40;
constexpr int kColumnWidth = 136;
constexpr int kRowHeight = 22;

// The table, with a way to take over a cell that is still being edited when
// OK is pressed without the editor losing focus first (a shortcut, a test).
class DiagnosisTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void commitOpenEditor()
    {
        // The widget at the current cell is the editor while one is open; with none open nothing
        // happens.
        if (QWidget *editor = indexWidget(currentIndex())) {
            // commitData writes the editor's text into the item before closeEditor removes the
            // editor, so the typed text is kept.
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
    // An editor left open when the dialog was cancelled must not come back
    // with the cancelled text on the next showing.
    void discardOpenEditor()
    {
        // RevertModelCache closes the editor without writing its text into the item.
        if (QWidget *editor = indexWidget(currentIndex()))
            closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
};

} // namespace

TFSetDiagnosis::TFSetDiagnosis(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("FSetDiagnosis"));
    applyWindowLook(this);

    P_Title = new QWidget(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    P_Title->setFixedHeight(kTitleHeight);
    makeHeaderLabels(P_Title, &L_SW_Code, &L_SW_Desc, kClientWidth);
    L_SW_Code->setText(appState().SW_Code);

    // ASG is held as a plain QTableWidget pointer; the static_casts to DiagnosisTable elsewhere
    // rely on it being created here as one.
    auto *table = new DiagnosisTable(kDiagnosisEntryCount, 2, this);
    ASG = table;
    ASG->setObjectName(QStringLiteral("ASG"));
    ASG->verticalHeader()->hide();
    ASG->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ASG->verticalHeader()->setDefaultSectionSize(kRowHeight);
    ASG->verticalHeader()->setMinimumSectionSize(kRowHeight);
    ASG->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ASG->horizontalHeader()->setHighlightSections(false);
    ASG->horizontalHeader()->setStretchLastSection(false);
    ASG->setColumnWidth(0, kColumnWidth);
    ASG->setColumnWidth(1, kColumnWidth);
    ASG->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ASG->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ASG->setSelectionMode(QAbstractItemView::SingleSelection);
    ASG->setSelectionBehavior(QAbstractItemView::SelectItems);
    ASG->setHorizontalHeaderLabels({QString(), QString()});
    const QBrush fixedBackground(QColor(236, 234, 222));
    for (int row = 0; row < kDiagnosisEntryCount; ++row) {
        // Column 0 is the fixed column: its labels are never edited or selected.
        auto *label = new QTableWidgetItem(diagnosisEntryLabel(row + 1));
        label->setFlags(Qt::ItemIsEnabled);
        label->setBackground(fixedBackground);
        ASG->setItem(row, 0, label);
        // Column 1 gets empty items up front because FormShow dereferences item(row, 1) without a
        // null check.
        ASG->setItem(row, 1, new QTableWidgetItem());
    }

    P_Buttons = new QWidget(this);
    P_Buttons->setObjectName(QStringLiteral("P_Buttons"));
    P_Buttons->setFixedHeight(kButtonPanelHeight);
    Btn_OK = new PictureButton(QStringLiteral("Btn_OK"), Picture::Ok, P_Buttons);
    Btn_Cancel = new PictureButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, P_Buttons);
    place(Btn_OK, 8, 6, 110, 28);
    place(Btn_Cancel, 126, 6, 110, 28);
    // Enter finishes a cell; it must never save the list behind the user's back.
    for (QPushButton *b : {Btn_OK, Btn_Cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(P_Title);
    layout->addWidget(ASG, 1);
    layout->addWidget(P_Buttons);
    // The minimum height keeps the title, the buttons and four rows visible: 69 + 40 + 4 * 22 =
    // 197 pixels.
    setMinimumSize(kClientWidth, kTitleHeight + kButtonPanelHeight + 4 * kRowHeight);
    resize(kClientWidth, kClientHeight);

    connect(Btn_OK, &QPushButton::clicked, this, &TFSetDiagnosis::Btn_OKClick);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Replaces the empty header labels set above with the catalogue texts.
    Set_Lang();
}

void TFSetDiagnosis::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(diagnosistext::kCaption));
    L_SW_Desc->setText(s.text(diagnosisdialogtext::kDescription));
    Btn_OK->setText(s.text(diagnosisdialogtext::kOkButton));
    Btn_Cancel->setText(s.text(diagnosisdialogtext::kCancelButton));
    Btn_OK->setToolTip(s.text(diagnosisdialogtext::kOkHint));
    Btn_Cancel->setToolTip(s.text(diagnosisdialogtext::kCancelHint));
    ASG->setHorizontalHeaderLabels({s.text(diagnosistext::kIndexColumn), s.text(diagnosistext::kSlaveIdColumn)});
}

QStringList TFSetDiagnosis::entries() const
{
    QStringList cells;
    cells.reserve(kDiagnosisEntryCount);
    for (int row = 0; row < kDiagnosisEntryCount; ++row) {
        const QTableWidgetItem *item = ASG->item(row, 1);
        // Always 64 texts, one per row, blanks included; the counted list is derived later by
        // usedDiagnosisEntries.
        cells.append(item ? item->text() : QString());
    }
    return cells;
}

bool TFSetDiagnosis::FormShow(QString *error)
{
    // Closed before clearing, so a cancelled edit cannot write its text back into the cleared or
    // loaded cells.
    static_cast<DiagnosisTable *>(ASG)->discardOpenEditor();
    for (int row = 0; row < kDiagnosisEntryCount; ++row) {
        ASG->item(row, 0)->setText(diagnosisEntryLabel(row + 1));
        ASG->item(row, 1)->setText(QString());
    }
    ASG->setCurrentCell(0, 1);
    ASG->scrollToTop();

    const auto loaded = loadDiagnosisFile(appState().File_Diagnosis, error);
    // OK mirrors whether the file could be read; the snapshot of the cleared table is taken first
    // so that, on failure, table and snapshot agree.
    Btn_OK->setEnabled(loaded.has_value());
    m_shown = entries();
    if (!loaded)
        return false;
    // diagnosisEntriesFromXml refuses more than 64 children, so every row index here has an item.
    for (int row = 0; row < loaded->size(); ++row)
        ASG->item(row, 1)->setText(loaded->at(row));
    m_shown = entries();
    return true;
}

bool TFSetDiagnosis::hasUnsavedChanges() const
{
    // With OK disabled (file unreadable) nothing counts as unsaved, so closing never offers to
    // save over that file.
    return Btn_OK->isEnabled() && entries() != m_shown;
}

void TFSetDiagnosis::reject()
{
    // A cell still being typed in counts as typed.
    static_cast<DiagnosisTable *>(ASG)->commitOpenEditor();
    // QDialog::reject runs only when mayCloseWithoutSaving returns true; the callback it gets is
    // Btn_OKClick, the same check-and-save path as OK.
    if (mayCloseWithoutSaving(hasUnsavedChanges(), appState().Text, [this] { Btn_OKClick(); }))
        QDialog::reject();
}

bool TFSetDiagnosis::Controllo_dati()
{
    if (const auto message = checkDiagnosisList(entries(), appState().Text)) {
        messages().error(*message);
        return false;
    }
    return true;
}

void TFSetDiagnosis::Btn_OKClick()
{
    static_cast<DiagnosisTable *>(ASG)->commitOpenEditor();
    // A disabled OK means no save, also when this is reached through reject's callback or a
    // shortcut.
    if (!Btn_OK->isEnabled() || !Controllo_dati())
        return;
    QString error;
    // On a failed save the dialog stays open with the typed entries.
    if (!saveDiagnosisFile(appState().File_Diagnosis, entries(), &error)) {
        messages().error(error);
        return;
    }
    accept();
}

int TFSetDiagnosis::execForProject()
{
    QString error;
    // When the file cannot be used, the dialog is not shown at all and Rejected is returned.
    if (!FormShow(&error)) {
        messages().error(error);
        return QDialog::Rejected;
    }
    // Set just before exec so that showEvent skips its own load.
    m_loadedForShowing = true;
    const int result = exec();
    m_loadedForShowing = false;
    return result;
}

void TFSetDiagnosis::showEvent(QShowEvent *event)
{
    L_SW_Code->setText(appState().SW_Code);
    if (!m_loadedForShowing) {
        // Shown some other way than execForProject: load here, and close
        // again at once when the file cannot be used.
        QString error;
        if (!FormShow(&error)) {
            messages().error(error);
            // Deferred to the event loop, so the dialog is rejected after this show has been
            // processed.
            QTimer::singleShot(0, this, &QDialog::reject);
        }
    }
    // Cleared here too, so a later show by any other means loads the file again.
    m_loadedForShowing = false;
    centreOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace sintaro
