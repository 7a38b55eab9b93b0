/*
 * Adds the rule-list and tag-export buttons to the rule editor, with the two option dialogs and
 * the actions behind them. addRuleListControls puts three buttons in the tab bar's corner and an
 * address hint on both grids. Each button runs an action that picks a file through chooseFile,
 * which a caller may replace with setRuleListFileChooser, asks for options where needed, and then
 * reads or writes through the rule-list and tag functions. The options the user chose are kept in
 * function-local statics and shown again the next time within the run. The constructors build
 * their widgets with empty texts and then call Set_Lang or setRuleListLang, which fill them from
 * the catalogue.
 */
#include "RuleListDialogs.h"

#include "access_rules/USetAccess.h"
#include "common/Messages.h"
#include "common/SafeFile.h"
#include "state/AppState.h"
#include "widgets/UComon.h"
#include "widgets/Widgets.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace sintaro {
namespace {

// 8 MiB (8,388,608 bytes), passed to readRegularFile as the most it reads of an imported list; any
// failure there comes back as the error text that is shown.
constexpr qint64 kMaxListBytes = 8 * 1024 * 1024;
// Errors shown in one message; a long list of faults ends with "...".
constexpr int kShownErrors = 25;

// Qt's dialogs take the filters as one string joined by ";;". The filter the user picked comes
// back as its index, or 0 when it is not found. For example, picking "CSV , (*.csv)" from the
// export's two filters gives 1. A cancelled dialog returns an empty name, which every caller
// treats as "do nothing".
QString systemFileDialog(QWidget *parent, bool save, const QString &suggested, const QStringList &filters,
                         int *filterIndex)
{
    QString selected = filters.value(0);
    const QString joined = filters.join(QStringLiteral(";;"));
    const QString file = save ? QFileDialog::getSaveFileName(parent, QString(), suggested, joined, &selected)
                              : QFileDialog::getOpenFileName(parent, QString(), suggested, joined, &selected);
    if (filterIndex)
        *filterIndex = std::max<int>(0, filters.indexOf(selected));
    return file;
}

// Holds the replacement chooser. It stays empty, so the system dialog is used, until
// setRuleListFileChooser sets it.
RuleListFileChooser &chooser()
{
    static RuleListFileChooser current;
    return current;
}

QString chooseFile(QWidget *parent, bool save, const QString &suggested, const QStringList &filters, int *filterIndex)
{
    // The index is reset first, so a replacement chooser that never sets it still leaves a defined
    // value of 0.
    if (filterIndex)
        *filterIndex = 0;
    return chooser() ? chooser()(parent, save, suggested, filters, filterIndex)
                     : systemFileDialog(parent, save, suggested, filters, filterIndex);
}

// Where a file of the project goes by default: its folder, named after it.
QString suggestedFile(const QString &ending)
{
    const AppState &s = appState();
    // With no project path the home folder is used. With no project name the leading space of the
    // ending is dropped. For example, " rules.csv" gives "rules.csv", and with project "Plant" it
    // gives "Plant rules.csv". This is why every ending passed here starts with a space.
    const QString folder = s.Proj_Path.isEmpty() ? QDir::homePath() : s.Proj_Path;
    return QDir(folder).filePath(s.Proj_Name.isEmpty() ? ending.mid(1) : s.Proj_Name + ending);
}

// The rule check and the process-image map use the editor's current hardware type and input and
// output byte counts, so imports and tag exports follow what the editor shows, not what was last
// saved.
RuleEditorParameters editorParameters(const TFSetAccess *editor)
{
    return {editor->Hardware_Type, editor->NByte_IN, editor->NByte_OUT};
}

// What the user chose last time, for the next showing in this run.
RuleListImportOptions &lastImportOptions()
{
    // The stored checkExistingRules is never used, because importRuleListIntoEditor sets it to
    // false before each import.
    static RuleListImportOptions options;
    return options;
}

TagOptions &lastTagOptions()
{
    static TagOptions options;
    return options;
}

QPushButton *makeDialogButton(const QString &name, Picture picture, QWidget *parent)
{
    auto *b = new PictureButton(name, picture, parent);
    b->setMinimumSize(110, 28);
    return b;
}

QHBoxLayout *okCancelRow(QPushButton *ok, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// The register number of the Address cell under the mouse, as its hint.
class AddressHints : public QObject {
public:
    // The filter's parent is the grid, so it is deleted with the grid. It watches the viewport
    // because that is the widget that receives the tooltip events for the cells.
    AddressHints(TFSetAccess *editor, RuleTableKind kind)
        : QObject(editor->grid(kind)), m_editor(editor), m_kind(kind)
    {
        editor->grid(kind)->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning false leaves every other event, and tooltips over other columns, to the grid's
        // own handling.
        if (event->type() != QEvent::ToolTip)
            return false;
        QTableWidget *grid = m_editor->grid(m_kind);
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = grid->indexAt(help->pos());
        if (!index.isValid() || index.column() != TFSetAccess::fieldColumn(m_kind, RuleField::Address_Mod))
            return false;
        const QString hint = addressCellHint(m_editor, m_kind, index.row() + 1);
        // An empty hint, for an unknown type or an address outside 0 to 65535, falls through to
        // the default tooltip.
        if (hint.isEmpty())
            return false;
        // Passing the cell's rectangle makes Qt hide the tip once the mouse leaves that cell.
        // Returning true keeps the default tooltip from replacing it.
        QToolTip::showText(help->globalPos(), hint, grid->viewport(), grid->visualRect(index));
        return true;
    }

private:
    TFSetAccess *m_editor;
    RuleTableKind m_kind;
};

} // namespace

void setRuleListFileChooser(RuleListFileChooser replacement)
{
    chooser() = std::move(replacement);
}

RuleImportDialog::RuleImportDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FRuleImport"));
    applyWindowLook(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    L_Import_File = makeLabel(QStringLiteral("L_Import_File"), this);
    // Plain text, so a file name with characters that look like markup is shown as written.
    L_Import_File->setTextFormat(Qt::PlainText);
    layout->addWidget(L_Import_File);
    RB_Import_Append = new QRadioButton(this);
    RB_Import_Append->setObjectName(QStringLiteral("RB_Import_Append"));
    RB_Import_Replace = new QRadioButton(this);
    RB_Import_Replace->setObjectName(QStringLiteral("RB_Import_Replace"));
    layout->addWidget(RB_Import_Append);
    layout->addWidget(RB_Import_Replace);
    auto *base = new QHBoxLayout;
    L_Import_Address_Base = makeLabel(QStringLiteral("L_Import_Address_Base"), this);
    CB_Import_Address_Base = new QComboBox(this);
    CB_Import_Address_Base->setObjectName(QStringLiteral("CB_Import_Address_Base"));
    // Two placeholder items: index 0 is address base 0 and index 1 is base 1. Set_Lang gives them
    // their texts.
    CB_Import_Address_Base->addItems({QString(), QString()});
    base->addWidget(L_Import_Address_Base);
    base->addWidget(CB_Import_Address_Base, 1);
    layout->addLayout(base);
    Btn_OK = makeDialogButton(QStringLiteral("Btn_OK"), Picture::Ok, this);
    Btn_Cancel = makeDialogButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, this);
    Btn_OK->setDefault(true);
    layout->addSpacing(8);
    layout->addLayout(okCancelRow(Btn_OK, Btn_Cancel));
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    const RuleListImportOptions &last = lastImportOptions();
    (last.mode == ImportMode::Replace ? RB_Import_Replace : RB_Import_Append)->setChecked(true);
    // Any stored base other than 1 is shown as 0, matching the only two values options() returns.
    CB_Import_Address_Base->setCurrentIndex(last.addressBase == 1 ? 1 : 0);
    Set_Lang();
}

void RuleImportDialog::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(listtext::kImportTitle));
    RB_Import_Append->setText(s.text(listtext::kAppend));
    RB_Import_Replace->setText(s.text(listtext::kReplace));
    L_Import_Address_Base->setText(s.text(listtext::kAddressBase));
    CB_Import_Address_Base->setItemText(0, s.text(listtext::kBase0));
    CB_Import_Address_Base->setItemText(1, s.text(listtext::kBase1));
    Btn_OK->setText(s.text(editortext::kOk));
    Btn_Cancel->setText(s.text(editortext::kCancel));
}

RuleListImportOptions RuleImportDialog::options() const
{
    // checkExistingRules keeps its default of false. The dialog offers only the mode and the
    // address base.
    RuleListImportOptions o;
    o.mode = RB_Import_Replace->isChecked() ? ImportMode::Replace : ImportMode::Append;
    o.addressBase = CB_Import_Address_Base->currentIndex() == 1 ? 1 : 0;
    return o;
}

TagExportDialog::TagExportDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FTagExport"));
    applyWindowLook(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    auto *form = new QFormLayout;
    auto combo = [this](const QString &name, int items) {
        auto *c = new QComboBox(this);
        c->setObjectName(name);
        for (int i = 0; i < items; ++i)
            c->addItem(QString());
        return c;
    };
    auto spin = [this](const QString &name) {
        auto *e = new QSpinBox(this);
        e->setObjectName(name);
        // Both bases share the range 0 to kMaxTagBase, so a stored base outside it is clamped when
        // setOptions sets the value.
        e->setRange(0, kMaxTagBase);
        return e;
    };
    L_Tag_Format = makeLabel(QStringLiteral("L_Tag_Format"), this);
    // The items follow the order options() and setOptions map: 0 is IEC, 1 is PLCopen and 2 is
    // CSV.
    CB_Tag_Format = combo(QStringLiteral("CB_Tag_Format"), 3);
    L_Tag_Input_Base = makeLabel(QStringLiteral("L_Tag_Input_Base"), this);
    E_Tag_Input_Base = spin(QStringLiteral("E_Tag_Input_Base"));
    L_Tag_Output_Base = makeLabel(QStringLiteral("L_Tag_Output_Base"), this);
    E_Tag_Output_Base = spin(QStringLiteral("E_Tag_Output_Base"));
    L_Tag_Addressing = makeLabel(QStringLiteral("L_Tag_Addressing"), this);
    CB_Tag_Addressing = combo(QStringLiteral("CB_Tag_Addressing"), 2);
    L_Tag_Separator = makeLabel(QStringLiteral("L_Tag_Separator"), this);
    CB_Tag_Separator = combo(QStringLiteral("CB_Tag_Separator"), 2);
    form->addRow(L_Tag_Format, CB_Tag_Format);
    form->addRow(L_Tag_Input_Base, E_Tag_Input_Base);
    form->addRow(L_Tag_Output_Base, E_Tag_Output_Base);
    form->addRow(L_Tag_Addressing, CB_Tag_Addressing);
    form->addRow(L_Tag_Separator, CB_Tag_Separator);
    layout->addLayout(form);
    Btn_OK = makeDialogButton(QStringLiteral("Btn_OK"), Picture::Ok, this);
    Btn_Cancel = makeDialogButton(QStringLiteral("Btn_Cancel"), Picture::Cancel, this);
    Btn_OK->setDefault(true);
    layout->addSpacing(8);
    layout->addLayout(okCancelRow(Btn_OK, Btn_Cancel));
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected before setOptions, so restoring the last format also updates the separator's
    // enabled state.
    connect(CB_Tag_Format, &QComboBox::currentIndexChanged, this, &TagExportDialog::updateSeparator);
    setOptions(lastTagOptions());
    Set_Lang();
}

void TagExportDialog::Set_Lang()
{
    const AppState &s = appState();
    setWindowTitle(s.text(listtext::kTagsTitle));
    L_Tag_Format->setText(s.text(listtext::kFormat));
    CB_Tag_Format->setItemText(0, s.text(listtext::kFormatIec));
    CB_Tag_Format->setItemText(1, s.text(listtext::kFormatPlcOpen));
    CB_Tag_Format->setItemText(2, s.text(listtext::kFormatCsv));
    L_Tag_Input_Base->setText(s.text(listtext::kInputBase));
    L_Tag_Output_Base->setText(s.text(listtext::kOutputBase));
    L_Tag_Addressing->setText(s.text(listtext::kAddressing));
    CB_Tag_Addressing->setItemText(0, s.text(listtext::kByteAddressing));
    CB_Tag_Addressing->setItemText(1, s.text(listtext::kWordAddressing));
    L_Tag_Separator->setText(s.text(listtext::kSeparator));
    CB_Tag_Separator->setItemText(0, s.text(listtext::kSemicolon));
    CB_Tag_Separator->setItemText(1, s.text(listtext::kComma));
    Btn_OK->setText(s.text(editortext::kOk));
    Btn_Cancel->setText(s.text(editortext::kCancel));
}

TagOptions TagExportDialog::options() const
{
    TagOptions o;
    // Any index other than 1 or 2, including -1, gives Iec.
    o.format = CB_Tag_Format->currentIndex() == 1   ? TagFormat::PlcOpen
               : CB_Tag_Format->currentIndex() == 2 ? TagFormat::Csv
                                                    : TagFormat::Iec;
    o.inputBase = E_Tag_Input_Base->value();
    o.outputBase = E_Tag_Output_Base->value();
    o.addressing = CB_Tag_Addressing->currentIndex() == 1 ? TagAddressing::Word : TagAddressing::Byte;
    // Index 1 is a comma. Anything else, including a disabled combo, gives a semicolon.
    o.separator = CB_Tag_Separator->currentIndex() == 1 ? u',' : u';';
    return o;
}

void TagExportDialog::setOptions(const TagOptions &o)
{
    // Mirrors the mapping in options(), so options() returns what setOptions was given, apart from
    // bases clamped to the spin range.
    CB_Tag_Format->setCurrentIndex(o.format == TagFormat::PlcOpen ? 1 : o.format == TagFormat::Csv ? 2 : 0);
    E_Tag_Input_Base->setValue(o.inputBase);
    E_Tag_Output_Base->setValue(o.outputBase);
    CB_Tag_Addressing->setCurrentIndex(o.addressing == TagAddressing::Word ? 1 : 0);
    CB_Tag_Separator->setCurrentIndex(o.separator == u',' ? 1 : 0);
    // Called directly because setCurrentIndex on a combo already at that index emits no
    // currentIndexChanged. Restoring Iec, index 0, would otherwise leave the separator enabled.
    updateSeparator();
}

void TagExportDialog::updateSeparator()
{
    // Only a CSV table has a separator.
    const bool csv = CB_Tag_Format->currentIndex() == 2;
    CB_Tag_Separator->setEnabled(csv);
    L_Tag_Separator->setEnabled(csv);
}

void addRuleListControls(TFSetAccess *editor)
{
    // Right of the tabs, where the tab bar leaves room: the button panel
    // below is full, and the tables keep every pixel of their height.
    auto *panel = new QWidget(editor->PageControl1);
    panel->setObjectName(QStringLiteral("P_Rule_List"));
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 1, 4, 1);
    row->setSpacing(4);
    // The object names here must match the table in setRuleListLang, which finds the buttons by
    // name to set their texts.
    const struct {
        const char *name;
        Picture picture;
        void (*action)(TFSetAccess *);
    } buttons[] = {{"Btn_Import", Picture::OpenProject, importRuleListIntoEditor},
                   {"Btn_Export", Picture::GsdFile, exportRuleListFromEditor},
                   {"Btn_Export_Tags", Picture::AccessRules, exportTagsFromEditor}};
    for (const auto &b : buttons) {
        auto *button = new PictureButton(QLatin1String(b.name), b.picture, panel);
        button->setIconSize(QSize(16, 16));
        // Enter belongs to the grids, as for the row buttons.
        button->setAutoDefault(false);
        button->setDefault(false);
        // The editor is the connection's context, so the connection ends when the editor is
        // destroyed.
        QObject::connect(button, &QPushButton::clicked, editor, [editor, action = b.action] { action(editor); });
        row->addWidget(button);
    }
    editor->PageControl1->setCornerWidget(panel, Qt::TopRightCorner);
    for (RuleTableKind kind : {RuleTableKind::Read, RuleTableKind::Write})
        new AddressHints(editor, kind);
    setRuleListLang(editor);
}

void setRuleListLang(TFSetAccess *editor)
{
    const AppState &s = appState();
    const struct {
        const char *name;
        int caption, hint;
    } buttons[] = {{"Btn_Import", listtext::kImportButton, listtext::kImportHint},
                   {"Btn_Export", listtext::kExportButton, listtext::kExportHint},
                   {"Btn_Export_Tags", listtext::kTagsButton, listtext::kTagsHint}};
    for (const auto &b : buttons) {
        // A button that is not found, for instance before addRuleListControls has run, is skipped.
        if (auto *button = editor->findChild<QPushButton *>(QLatin1String(b.name))) {
            button->setText(s.text(b.caption));
            button->setToolTip(s.text(b.hint));
        }
    }
    if (QWidget *panel = editor->PageControl1->cornerWidget(Qt::TopRightCorner))
        panel->adjustSize();
}

QString addressCellHint(TFSetAccess *editor, RuleTableKind kind, int row)
{
    const QTableWidget *g = editor->grid(kind);
    // Reads the Type and Address cells of the given row as the grid shows them, so the hint
    // follows edits that are not yet saved.
    return registerNumberText(gridCell(g, row, TFSetAccess::fieldColumn(kind, RuleField::Type)),
                              gridCell(g, row, TFSetAccess::fieldColumn(kind, RuleField::Address_Mod)),
                              appState().Text);
}

void importRuleListIntoEditor(TFSetAccess *editor)
{
    const AppState &s = appState();
    // The file is chosen before the options dialog, so the dialog can show which file it will
    // read. Cancelling either step changes nothing.
    const QString file = chooseFile(editor, false, suggestedFile(QStringLiteral(" rules.csv")),
                                    {QStringLiteral("CSV (*.csv *.txt)"), QStringLiteral("* (*)")}, nullptr);
    if (file.isEmpty())
        return;
    RuleImportDialog dialog(editor);
    dialog.L_Import_File->setText(QDir::toNativeSeparators(file));
    if (dialog.exec() != QDialog::Accepted)
        return;
    RuleListImportOptions options = dialog.options();
    // The options are stored as soon as the dialog is accepted, so they are kept even if reading
    // or importing then fails.
    lastImportOptions() = options;
    QString error;
    // The file is read only after the dialog is accepted.
    const auto bytes = readRegularFile(file, kMaxListBytes, &error);
    if (!bytes) {
        messages().error(error);
        return;
    }
    // The editor checks its own rows on OK; here only the list's rules.
    options.checkExistingRules = false;
    const RuleListImport result = importRuleList(*bytes, editor->tables(), editorParameters(editor), options, s.Text);
    // On any error the editor's tables stay as they were. The message lists at most kShownErrors
    // rows; for example, 30 failing rows show 25 lines followed by "…".
    if (!result.ok()) {
        QStringList lines = result.errors.mid(0, kShownErrors);
        if (result.errors.size() > kShownErrors)
            lines << QStringLiteral("\u2026");
        messages().error(s.text(listtext::kNotImported) + QStringLiteral("\n\n") + lines.join(QLatin1Char('\n')));
        return;
    }
    // The result holds the whole tables, with the existing rows kept in Append mode or replaced in
    // Replace mode, so one assignment installs the import.
    editor->setTables(result.tables);
    QStringList summary{s.text(listtext::kReadAdded) + QString::number(result.readAdded),
                        s.text(listtext::kWriteAdded) + QString::number(result.writeAdded)};
    if (!result.notes.isEmpty())
        summary << QString() << result.notes.mid(0, kShownErrors);
    if (result.notes.size() > kShownErrors)
        summary << QStringLiteral("\u2026");
    messages().information(summary.join(QLatin1Char('\n')));
}

void exportRuleListFromEditor(TFSetAccess *editor)
{
    int filter = 0;
    const QString file = chooseFile(editor, true, suggestedFile(QStringLiteral(" rules.csv")),
                                    {QStringLiteral("CSV ; (*.csv)"), QStringLiteral("CSV , (*.csv)")}, &filter);
    if (file.isEmpty())
        return;
    QString error;
    // Writes the editor's current tables. An error message appears only on failure; a successful
    // export is not announced.
    if (!writeFileAtomically(file, ruleListBytes(editor->tables(), filter == 1 ? u',' : u';'), &error))
        messages().error(error);
}

void exportTagsFromEditor(TFSetAccess *editor)
{
    const AppState &s = appState();
    TagExportDialog dialog(editor);
    // Options come before the file here, because the format decides the suggested name's suffix
    // and the single filter offered.
    if (dialog.exec() != QDialog::Accepted)
        return;
    const TagOptions options = dialog.options();
    lastTagOptions() = options;
    const QString suffix = tagFileSuffix(options.format);
    const QString filter = options.format == TagFormat::Iec       ? QStringLiteral("IEC 61131-3 (*.st)")
                           : options.format == TagFormat::PlcOpen ? QStringLiteral("PLCopen XML (*.xml)")
                                                                  : QStringLiteral("CSV (*.csv)");
    const QString file = chooseFile(editor, true, suggestedFile(QStringLiteral(" tags.") + suffix), {filter}, nullptr);
    if (file.isEmpty())
        return;
    // Built from the editor's unsaved tables. Rules the map cannot place are collected in setAside
    // rather than stopping the export.
    const ProcessImageMap map = buildProcessImageMap(editor->tables(), editorParameters(editor), s.Text);
    // With no project name, the last part of the project folder's path names the project in the
    // file.
    const QString project = s.Proj_Name.isEmpty() ? QFileInfo(s.Proj_Path).fileName() : s.Proj_Name;
    const QByteArray bytes = plcTagFile(plcTags(map, options), options, project, QDateTime::currentDateTime());
    QString error;
    if (!writeFileAtomically(file, bytes, &error)) {
        messages().error(error);
        return;
    }
    QStringList lines{s.text(listtext::kTagsWritten) + QDir::toNativeSeparators(file)};
    // When rules were left out, each one's fault is listed after a blank line, and the message is
    // shown as a warning instead of information.
    if (!map.setAside.isEmpty()) {
        lines << QString() << s.text(listtext::kTagsLeftOut);
        for (const SetAsideRule &r : map.setAside)
            lines << r.fault;
    }
    if (map.setAside.isEmpty())
        messages().information(lines.join(QLatin1Char('\n')));
    else
        messages().warning(lines.join(QLatin1Char('\n')));
}

} // namespace sintaro
