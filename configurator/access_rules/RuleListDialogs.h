#pragma once
// The rule editor's way to register lists and PLC tags: Import... and
// Export... (the rules as CSV) and Export Tags... (the process image for the
// PLC program), beside the editor's tabs, and the Address cells' hint with
// the register number a maker's list would print. Everything here works
// through the editor's public face: its grids as rule tables, its hardware
// type and area sizes; the engines do the work (RuleList, PlcTags).
#include "access_rules/RuleList.h"
#include "process_image/PlcTags.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QLabel;

namespace sintaro {

class TFSetAccess;

// Asks for a file: `save` a name to write, otherwise a file to read.
// `filters` are the file dialog's filters; `filterIndex` gets the one the
// user picked. Empty when the user cancels. Tests put in their own.
using RuleListFileChooser = std::function<QString(QWidget *parent, bool save, const QString &suggested,
                                                  const QStringList &filters, int *filterIndex)>;
void setRuleListFileChooser(RuleListFileChooser chooser);

// How the list's rules go into the tables.
class RuleImportDialog : public QDialog {
    Q_OBJECT
public:
    explicit RuleImportDialog(QWidget *parent = nullptr);
    RuleListImportOptions options() const;
    void Set_Lang();

    QLabel *L_Import_File;
    QRadioButton *RB_Import_Append;
    QRadioButton *RB_Import_Replace;
    QLabel *L_Import_Address_Base;
    QComboBox *CB_Import_Address_Base;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;
};

// The tags' format, the areas' bases and the addressing.
class TagExportDialog : public QDialog {
    Q_OBJECT
public:
    explicit TagExportDialog(QWidget *parent = nullptr);
    TagOptions options() const;
    void setOptions(const TagOptions &options);
    void Set_Lang();

    QLabel *L_Tag_Format;
    QComboBox *CB_Tag_Format;
    QLabel *L_Tag_Input_Base;
    QSpinBox *E_Tag_Input_Base;
    QLabel *L_Tag_Output_Base;
    QSpinBox *E_Tag_Output_Base;
    QLabel *L_Tag_Addressing;
    QComboBox *CB_Tag_Addressing;
    QLabel *L_Tag_Separator;
    QComboBox *CB_Tag_Separator;
    QPushButton *Btn_OK;
    QPushButton *Btn_Cancel;

private:
    void updateSeparator();
};

// Puts Import..., Export... and Export Tags... into the editor (right of
// its tabs) and the register-number hint on its Address cells.
void addRuleListControls(TFSetAccess *editor);
// Their captions and hints in the catalogue's language.
void setRuleListLang(TFSetAccess *editor);

// The buttons' actions on the editor's grids. The import and export ask
// for a file; the import and the tags then ask for their options in the
// dialogs above, shown modally.
void importRuleListIntoEditor(TFSetAccess *editor);
void exportRuleListFromEditor(TFSetAccess *editor);
void exportTagsFromEditor(TFSetAccess *editor);

// The hint of an Address cell of the editor: the register number, as a
// maker's list prints it, of the row's type and address ("holding register
// 40011: address 10"); empty when the row's type or address gives none.
QString addressCellHint(TFSetAccess *editor, RuleTableKind kind, int row);

} // namespace sintaro
